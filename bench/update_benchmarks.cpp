// update beside the C library's memcpy/memset of the same bytes, beside a
// plain loop of the same mapping and beside a library that does nothing,
// each loaded by file name; update again with outputs 16 and 8 bytes past a
// cache line; and a host's legacy-SSE loop right after update. Every
// benchmark of update reports the output bytes it writes per second, so
// that any two can be compared as a ratio (bench/ratio_table.py).
#include "block_exports.h"
#include "legacy_sse_host_loop.h"
#include "mapping_cases.h"
#include "placed_array.h"
#include "upper_vector_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using tessolan_bench::block_exports;
using tessolan_bench::input_page_offset;
using tessolan_bench::mapping;
using tessolan_bench::placed_array;

block_exports tessolan_block;
block_exports plain_block;
block_exports null_block;

// Output bytes written per second.
void set_bytes(benchmark::State &state, std::size_t elements) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(elements * sizeof(double)));
}

// update of count blocks, the output `misalignment` bytes past a cache line.
void run_block(benchmark::State &state, const block_exports *block, mapping m, std::size_t count,
               std::size_t misalignment) {
    tessolan_bench::configure(*block, m.mode, m.block_length, count);
    placed_array input(m.inputs_for(count), input_page_offset);
    placed_array output(count * m.block_length, misalignment);
    const tessolan_update_fn update = block->update;
    tessolan_bench::clear_upper_vector_state();
    for (auto _ : state) {
        update(input.data(), output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, count * m.block_length);
}

void run_memcpy(benchmark::State &state, std::size_t n) {
    placed_array input(n, input_page_offset);
    placed_array output(n, 0);
    tessolan_bench::clear_upper_vector_state();
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), n * sizeof(double));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, n);
}

void run_memset(benchmark::State &state, std::size_t n) {
    placed_array output(n, 0);
    tessolan_bench::clear_upper_vector_state();
    for (auto _ : state) {
        std::memset(output.data(), 0x3F, n * sizeof(double));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, n);
}

// What happens to the host between its own loops.
enum class before_host_loop { nothing, update, update_then_vzeroupper };

// A host's loop over 4096 doubles, built without AVX, timed alone; the
// update before it (when there is one) is not timed.
void run_host_loop(benchmark::State &state, before_host_loop before, mapping m, std::size_t count) {
    constexpr std::size_t host_elements = 4096;
    placed_array host_input(host_elements, input_page_offset);
    placed_array host_output(host_elements, 0);
    tessolan_bench::configure(tessolan_block, m.mode, m.block_length, count);
    placed_array input(m.inputs_for(count), input_page_offset);
    placed_array output(count * m.block_length, 0);
    std::vector<double> seconds;
    seconds.reserve(1 << 16);
    tessolan_bench::clear_upper_vector_state();
    for (auto _ : state) {
        if (before != before_host_loop::nothing) {
            tessolan_block.update(input.data(), output.data());
            if (before == before_host_loop::update_then_vzeroupper) {
                tessolan_bench::clear_upper_vector_state();
            }
        }
        const auto start = std::chrono::steady_clock::now();
        tessolan_bench::legacy_sse_host_loop(host_input.data(), host_output.data(), host_elements, 1.5, 0.25);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(host_output.data());
        benchmark::ClobberMemory();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        state.SetIterationTime(seconds.back());
    }
    // The median loop, which an interruption of the process does not move
    // as it moves the mean.
    if (!seconds.empty()) {
        std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2),
                         seconds.end());
        state.counters["median_ns"] = seconds[seconds.size() / 2] * 1e9;
    }
}

void register_update(const std::string &prefix, const block_exports *block, mapping m, std::size_t count,
                     std::size_t misalignment = 0) {
    benchmark::RegisterBenchmark(
        (prefix + "/" + m.name() + "/n:" + std::to_string(count * m.block_length)).c_str(), run_block, block, m,
        count, misalignment);
}

void register_all() {
    const std::size_t sizes[] = {6, 4 << 10, 64 << 10, 1 << 20, 16 << 20};
    for (std::size_t n : sizes) {
        const std::string at = "/n:" + std::to_string(n);
        benchmark::RegisterBenchmark(("memcpy" + at).c_str(), run_memcpy, n);
        benchmark::RegisterBenchmark(("memset" + at).c_str(), run_memset, n);
        if (n == 6) {
            // The floor of a small call: the same call into a library that does nothing.
            benchmark::RegisterBenchmark(("null" + at).c_str(), run_block, &null_block, mapping{0, 1}, n,
                                         std::size_t{0});
        }
        for (const mapping m : tessolan_bench::every_mapping()) {
            const std::size_t count = m.count_for(n);
            if (count == 0) {
                continue;
            }
            register_update("update", &tessolan_block, m, count);
            register_update("plain", &plain_block, m, count);
            register_update("update/align:16", &tessolan_block, m, count, 16);
            register_update("update/align:8", &tessolan_block, m, count, 8);
            if (count * m.block_length != n) {
                // The C library functions of exactly the same bytes.
                const std::string same = "/n:" + std::to_string(count * m.block_length);
                benchmark::RegisterBenchmark(("memcpy" + same).c_str(), run_memcpy, count * m.block_length);
                benchmark::RegisterBenchmark(("memset" + same).c_str(), run_memset, count * m.block_length);
            }
        }
    }

#if defined(__x86_64__) || defined(__i386__)
    // The host's loop after update of each mapping (the in-cache size, and
    // one-to-one of 40 elements, past the inline few), after the same update
    // followed by vzeroupper, and with no call at all.
    const auto host_loop = [](const char *name, before_host_loop before, mapping m, std::size_t count) {
        benchmark::RegisterBenchmark(name, run_host_loop, before, m, count)->UseManualTime();
    };
    host_loop("host_loop/alone", before_host_loop::nothing, mapping{0, 1}, 1);
    std::vector<std::pair<mapping, std::size_t>> cases;
    for (const mapping m : tessolan_bench::every_mapping()) {
        cases.emplace_back(m, m.count_for(4096));
    }
    cases.emplace_back(mapping{0, 1}, 40);
    for (const auto &[m, count] : cases) {
        const std::string after = m.name() + "/n:" + std::to_string(count * m.block_length);
        host_loop(("host_loop/after/" + after).c_str(), before_host_loop::update, m, count);
        host_loop(("host_loop/after_vzeroupper/" + after).c_str(), before_host_loop::update_then_vzeroupper, m,
                  count);
    }
#endif
}

} // namespace

int main(int argc, char **argv) {
    const char *program = "tessolan_benchmarks";
    tessolan_tools::dynamic_library tessolan_library;
    tessolan_tools::dynamic_library plain_library;
    tessolan_tools::dynamic_library null_library;
    if (!tessolan_bench::load_block(program, tessolan_tools::default_library_file_name(), tessolan_library,
                                    tessolan_block) ||
        !tessolan_bench::load_block(program, PLAIN_BLOCK_FILE_NAME, plain_library, plain_block) ||
        !tessolan_bench::load_block(program, NULL_BLOCK_FILE_NAME, null_library, null_block)) {
        return 1;
    }
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
