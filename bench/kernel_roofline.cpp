// SPDX-License-Identifier: MIT
// Every kernel set this processor runs, each against the ceiling of its
// own register width (roofline_stores.h), beside memset of the same bytes
// and the plain loops, for block fill of several lengths, one-to-one and
// broadcast, in the caches and beyond them, with the output on a cache line
// and 8 bytes past one. Each set is driven through the plan that
// initialize would make with it (the test entry), so that what is timed
// is the writer update jumps to. Prints one line per case, the fastest of
// several batches:
//   <set>/<kernel|roofline>/<mapping>/n:<elements>/offset:<bytes> <ns>
//   plain/<mapping>/n:<elements>/offset:<bytes> <ns>
//   memset/n:<elements>/offset:<bytes> <ns>
// usage: tessolan_kernel_roofline [--min-time SECONDS] [--sizes N[,N...]]
#include "block_exports.h"
#include "mapping_cases.h"
#include "placed_array.h"
#include "roofline_stores.h"
#include "upper_vector_state.h"

#include "core/size_classes.h"
#include "test_entry/kernel_choice.h"
#include "tessolan.h"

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

const char *const program = "tessolan_kernel_roofline";

using tessolan_bench::mapping;
using tessolan_bench::placed_array;

struct options {
    double min_time = 0.05; // seconds per case, over all batches
    std::vector<std::size_t> sizes = {4 << 10, 64 << 10, 16 << 20};
};

constexpr std::size_t offsets[] = {0, 8}; // output bytes past a 64-byte line
// Room past the arrays for the ceiling's stores and loads past their ends.
constexpr std::size_t slack_elements = 1024;

std::vector<mapping> measured_mappings() {
    std::vector<mapping> all = {{tessolan_bench::one_to_one, 1}, {tessolan_bench::broadcast, 1}};
    for (const std::size_t length : {1U, 2U, 3U, 4U, 5U, 7U, 8U, 16U, 64U}) {
        all.push_back({tessolan_bench::block_fill, length});
    }
    return all;
}

// The fastest of up to ten batches of about min_time / 10 each; fewer, down
// to one, where a single call already takes longer (outputs beyond the
// caches). Several calls are timed batch by batch in turn, so that a
// kernel and its ceiling meet the same load on a shared machine and their
// ratio holds steadier than either time.
template <class... Call> std::vector<double> nanoseconds_per_call(double min_time, Call... call) {
    using clock = std::chrono::steady_clock;
    const auto timed = [](auto &run, std::uint64_t calls) {
        const auto start = clock::now();
        for (std::uint64_t i = 0; i < calls; ++i) {
            run();
        }
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    const auto calls_for = [&](auto &run, double batch_seconds) {
        std::uint64_t calls = 1;
        double seconds = timed(run, calls); // also warms the caches
        while (seconds < batch_seconds / 8 && calls < (std::uint64_t{1} << 40)) {
            calls *= 2;
            seconds = timed(run, calls);
        }
        return std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(static_cast<double>(calls) * batch_seconds / std::max(seconds, 1e-9)));
    };
    double one = 0;
    ((one = std::max(one, timed(call, 1))), ...);
    const int batches = static_cast<int>(std::clamp(min_time / std::max(one, 1e-9), 1.0, 10.0));
    const double batch_seconds = min_time / batches;
    const std::vector<std::uint64_t> counts = {calls_for(call, batch_seconds)...};
    std::vector<double> best(sizeof...(Call), std::numeric_limits<double>::infinity());
    for (int b = 0; b < batches; ++b) {
        std::size_t i = 0;
        ((best[i] = std::min(best[i], timed(call, counts[i]) / static_cast<double>(counts[i])), ++i), ...);
    }
    for (double &ns : best) {
        ns *= 1e9;
    }
    return best;
}

void report(const std::string &name, double ns) {
    std::printf("%s %.4f\n", name.c_str(), ns);
    std::fflush(stdout);
}

void configure_tessolan(const mapping &m, std::size_t count) {
    const double params[3] = {static_cast<double>(m.mode), static_cast<double>(m.block_length),
                              static_cast<double>(count)};
    double result = 0.0;
    initialize(params, &result);
}

// Calls through a pointer the compiler cannot see through, so that nothing
// timed is folded into the loop around it.
void memset_bytes(double *output, std::size_t bytes) {
    static void *(*volatile set)(void *, int, std::size_t) = std::memset;
    set(output, 0x3F, bytes);
}

struct case_arrays {
    const double *input;
    double *output;
};

void measure_case(const mapping &m, std::size_t n, std::size_t offset, case_arrays arrays,
                  const std::vector<tessolan::kernel_choice> &sets, const tessolan_bench::block_exports &plain,
                  double min_time) {
    const std::size_t count = m.count_for(n);
    const std::size_t elements = count * m.block_length;
    if (count == 0) {
        return;
    }
    const std::string at = "/n:" + std::to_string(elements) + "/offset:" + std::to_string(offset);
    const std::string name = m.name() + at;
    const double *const input = arrays.input;
    double *const output = arrays.output;
    const bool stream = tessolan::beyond_caches(elements);

    tessolan_bench::configure(plain, m.mode, m.block_length, count);
    tessolan_bench::clear_upper_vector_state();
    report("plain/" + name, nanoseconds_per_call(min_time, [&] { plain.update(input, output); })[0]);
    report("memset" + at,
           nanoseconds_per_call(min_time, [&] { memset_bytes(output, elements * sizeof(double)); })[0]);

    configure_tessolan(m, count);
    for (const tessolan::kernel_choice &set : sets) {
        const tessolan_bench::roofline_stores *roof = tessolan_bench::roofline_for(*set.set);
        const tessolan::update_plan plan = tessolan::plan_with_choice(set);
        const auto kernel = [&] { plan.write(input, output, plan); };
        const auto ceiling = [&] {
            if (m.mode == tessolan_bench::block_fill) {
                roof->block_fill(input, output, count, m.block_length, stream);
            } else if (m.mode == tessolan_bench::broadcast) {
                roof->broadcast(input, output, elements, stream);
            } else {
                roof->one_to_one(input, output, elements, stream);
            }
        };
        const std::vector<double> ns = nanoseconds_per_call(min_time, kernel, ceiling);
        report(set.name + "/kernel/" + name, ns[0]);
        report(set.name + "/roofline/" + name, ns[1]);
    }
}

bool parse_size(const std::string &text, std::size_t &size) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return false;
    }
    size = static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
    return size >= 64;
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
            continue;
        }
        chosen.sizes.clear();
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = value.find(',', start);
            const std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
            std::size_t size = 0;
            if (!parse_size(item, size)) {
                std::fprintf(stderr, "%s: argument %d: --sizes item '%s' is not an element count from 64 up\n",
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
    return true;
}

} // namespace

int main(int argc, char **argv) {
    options chosen;
    if (!parse(argc, argv, chosen)) {
        return 2;
    }
    tessolan_tools::block_library plain_library;
    tessolan_bench::block_exports plain;
    if (!tessolan_bench::load_block(program, PLAIN_BLOCK_FILE_NAME, plain_library, plain)) {
        return 1;
    }
    // Each vector set as update uses it (streaming beyond the caches).
    std::vector<tessolan::kernel_choice> sets;
    for (const tessolan::kernel_choice &choice : tessolan::kernel_choices()) {
        if (choice.stream == tessolan::streaming::by_size && tessolan_bench::roofline_for(*choice.set)) {
            sets.push_back(choice);
        }
    }
    for (const std::size_t n : chosen.sizes) {
        placed_array input(n + slack_elements, tessolan_bench::input_page_offset);
        placed_array output(n + slack_elements, 0);
        for (const std::size_t offset : offsets) {
            const case_arrays arrays{input.data(), output.data() + offset / sizeof(double)};
            for (const mapping &m : measured_mappings()) {
                measure_case(m, n, offset, arrays, sets, plain, chosen.min_time);
            }
        }
    }
    return 0;
}
