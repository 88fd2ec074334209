// SPDX-License-Identifier: MIT
// A self-contained timing harness for update, built alike for Linux and for
// Windows (where no benchmark framework is at hand), so that the two
// platforms' libraries are measured by the same code on the same machine.
// It loads tessolan and the plain loops by file name from its own
// directory and prints, one line per case, the fastest of several batches:
//   <block>/<mapping>/n:<elements> <nanoseconds per call>
// usage: tessolan_update_timing [--min-time SECONDS] [--sizes N[,N...]]
#include "block_exports.h"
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

struct options {
    double min_time = 0.1; // seconds per case, over all batches
    std::vector<std::size_t> sizes = {4 << 10, 64 << 10, 1 << 20, 16 << 20};
};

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

bool parse_size(const std::string &text, std::size_t &size) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) {
        return false;
    }
    size = static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
    return size > 0;
}

// Reads the arguments; on an error says which argument and why.
bool parse(int argc, char **argv, options &chosen) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: %s [--min-time SECONDS] [--sizes N[,N...]]\n", program);
            std::exit(0);
        }
        if (argument != "--min-time" && argument != "--sizes") {
            std::fprintf(stderr, "%s: argument %d: unknown option '%s' (--min-time, --sizes)\n", program, i,
                         argv[i]);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: argument %d: '%s' needs a value\n", program, i, argv[i]);
            return false;
        }
        const std::string value = argv[++i];
        if (argument == "--min-time") {
            char *end = nullptr;
            chosen.min_time = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(chosen.min_time > 0.0 && chosen.min_time < 1e6)) {
                std::fprintf(stderr, "%s: argument %d: --min-time '%s' is not a positive number of seconds\n",
                             program, i, value.c_str());
                return false;
            }
        } else {
            chosen.sizes.clear();
            std::size_t start = 0;
            while (true) {
                const std::size_t comma = value.find(',', start);
                const std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
                std::size_t size = 0;
                if (!parse_size(item, size)) {
                    std::fprintf(stderr, "%s: argument %d: --sizes item '%s' is not a positive element count\n",
                                 program, i, item.c_str());
                    return false;
                }
                chosen.sizes.push_back(size);
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    options chosen;
    if (!parse(argc, argv, chosen)) {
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
