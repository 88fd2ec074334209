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
//   update/<mapping>/n:<elements>/offset:<bytes> <ns>   (the exported update)
// usage: tessolan_kernel_roofline [--min-time SECONDS] [--sizes N[,N...]]
#include "block_exports.h"
#include "harness_options.h"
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
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

const char *const program = "tessolan_kernel_roofline";

using tessolan_bench::mapping;
using tessolan_bench::placed_array;

// Seconds per case and the output sizes, unless the command line says otherwise.
const tessolan_bench::harness_options default_options{0.05, {4 << 10, 64 << 10, 16 << 20}};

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

// The fastest of up to thirty batches of about min_time / 30 each; fewer,
// down to one, where a single call already takes longer (outputs beyond the
// caches). All the calls of a case are timed batch by batch in turn, so that
// the sets, their ceilings and update meet the same load on a shared
// machine, and many short batches let the fastest escape its neighbours.
std::vector<double> nanoseconds_per_call(double min_time, const std::vector<std::function<void()>> &calls) {
    using clock = std::chrono::steady_clock;
    const auto timed = [](const std::function<void()> &run, std::uint64_t count) {
        const auto start = clock::now();
        for (std::uint64_t i = 0; i < count; ++i) {
            run();
        }
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    const auto calls_for = [&](const std::function<void()> &run, double batch_seconds) {
        std::uint64_t count = 1;
        double seconds = timed(run, count); // also warms the caches
        while (seconds < batch_seconds / 8 && count < (std::uint64_t{1} << 40)) {
            count *= 2;
            seconds = timed(run, count);
        }
        return std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(static_cast<double>(count) * batch_seconds / std::max(seconds, 1e-9)));
    };
    double one = 0;
    for (const auto &call : calls) {
        one = std::max(one, timed(call, 1));
    }
    const int batches = static_cast<int>(std::clamp(min_time / std::max(one, 1e-9), 1.0, 30.0));
    const double batch_seconds = min_time / batches;
    std::vector<std::uint64_t> counts;
    for (const auto &call : calls) {
        counts.push_back(calls_for(call, batch_seconds));
    }
    std::vector<double> best(calls.size(), std::numeric_limits<double>::infinity());
    for (int b = 0; b < batches; ++b) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            best[i] = std::min(best[i], timed(calls[i], counts[i]) / static_cast<double>(counts[i]));
        }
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
    report("plain/" + name, nanoseconds_per_call(min_time, {[&] { plain.update(input, output); }})[0]);
    report("memset" + at,
           nanoseconds_per_call(min_time, {[&] { memset_bytes(output, elements * sizeof(double)); }})[0]);

    configure_tessolan(m, count);
    std::vector<tessolan::update_plan> plans;
    for (const tessolan::kernel_choice &set : sets) {
        plans.push_back(tessolan::plan_with_choice(set));
    }
    std::vector<std::function<void()>> calls;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const tessolan::update_plan *plan = &plans[i];
        const tessolan_bench::roofline_stores *roof = tessolan_bench::roofline_for(*sets[i].set);
        calls.emplace_back([=] { plan->write(input, output, *plan); });
        calls.emplace_back([=, &m] {
            if (m.mode == tessolan_bench::block_fill) {
                roof->block_fill(input, output, count, m.block_length, stream);
            } else if (m.mode == tessolan_bench::broadcast) {
                roof->broadcast(input, output, elements, stream);
            } else {
                roof->one_to_one(input, output, elements, stream);
            }
        });
    }
    // update itself, with the set and plan initialize chose for this processor.
    calls.emplace_back([=] { update(input, output); });
    const std::vector<double> ns = nanoseconds_per_call(min_time, calls);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        report(sets[i].name + "/kernel/" + name, ns[2 * i]);
        report(sets[i].name + "/roofline/" + name, ns[2 * i + 1]);
    }
    report("update/" + name, ns.back());
}

} // namespace

int main(int argc, char **argv) {
    tessolan_bench::harness_options chosen = default_options;
    if (!tessolan_bench::parse_harness_options(program, argc, argv, 64, chosen)) {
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
