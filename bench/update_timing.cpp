// SPDX-License-Identifier: MIT
// A self-contained timing harness for update, built alike for Linux and for
// Windows (where no benchmark framework is at hand), so that the two
// platforms' libraries are measured by the same code on the same machine.
// It loads tessolan and the plain loops by file name from its own
// directory and prints, one line per case, the fastest of several batches:
//   <block>/<mapping>/n:<elements> <nanoseconds per call>
// usage: tessolan_update_timing [--min-time SECONDS] [--sizes N[,N...]]
#include "block_exports.h"
#include "harness_options.h"
#include "mapping_cases.h"
#include "placed_array.h"
#include "upper_vector_state.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const char *const program = "tessolan_update_timing";

using tessolan_bench::block_exports;
using tessolan_bench::mapping;
using tessolan_bench::placed_array;

// Seconds per case and the output sizes, unless the command line says otherwise.
const tessolan_bench::harness_options default_options{0.1, {4 << 10, 64 << 10, 1 << 20, 16 << 20}};

// Many short batches, so that some run without the process being interrupted.
constexpr int batches = 10;

double seconds_for(tessolan_update_fn update, const double *input, double *output, std::uint64_t calls) {
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < calls; ++i) {
        update(input, output);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of `batches` batches, each about min_time / batches long.
double nanoseconds_per_call(tessolan_update_fn update, const double *input, double *output, double min_time) {
    const double batch_seconds = min_time / batches;
    std::uint64_t calls = 1;
    double seconds = seconds_for(update, input, output, calls); // also warms caches and the first-call choice
    while (seconds < batch_seconds / 8 && calls < (std::uint64_t{1} << 40)) {
        calls *= 2;
        seconds = seconds_for(update, input, output, calls);
    }
    calls = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<double>(calls) * batch_seconds /
                                                                  std::max(seconds, 1e-9)));
    double best = std::numeric_limits<double>::infinity();
    for (int b = 0; b < batches; ++b) {
        best = std::min(best, seconds_for(update, input, output, calls) / static_cast<double>(calls));
    }
    return best * 1e9;
}

void measure(const char *block_name, const block_exports &block, mapping m, std::size_t elements,
             double min_time) {
    const std::size_t count = m.count_for(elements);
    if (count == 0) {
        return;
    }
    tessolan_bench::configure(block, m.mode, m.block_length, count);
    placed_array input(m.inputs_for(count), tessolan_bench::input_page_offset);
    placed_array output(count * m.block_length, 0);
    tessolan_bench::clear_upper_vector_state(); // whatever an earlier case left behind
    const double ns = nanoseconds_per_call(block.update, input.data(), output.data(), min_time);
    const std::string name = std::string(block_name) + "/" + m.name() + "/n:" + std::to_string(count * m.block_length);
    std::printf("%s %.4f\n", name.c_str(), ns);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    tessolan_bench::harness_options chosen = default_options;
    if (!tessolan_bench::parse_harness_options(program, argc, argv, 1, chosen)) {
        return 2;
    }
    tessolan_tools::block_library tessolan_library;
    tessolan_tools::block_library plain_library;
    block_exports tessolan_block;
    block_exports plain_block;
    if (!tessolan_bench::load_block(program, tessolan_tools::default_library_file_name(), tessolan_library,
                                    tessolan_block) ||
        !tessolan_bench::load_block(program, PLAIN_BLOCK_FILE_NAME, plain_library, plain_block)) {
        return 1;
    }
    for (std::size_t elements : chosen.sizes) {
        for (const mapping m : tessolan_bench::every_mapping()) {
            measure("update", tessolan_block, m, elements, chosen.min_time);
            measure("plain", plain_block, m, elements, chosen.min_time);
        }
    }
    return 0;
}
