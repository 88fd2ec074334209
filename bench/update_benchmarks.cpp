// SPDX-License-Identifier: MIT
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

#include "kernels/kernel_target.h"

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

// update of count blocks, the output `misalignment` bytes past a page
// boundary and the input `input_offset` bytes past one.
void run_block(benchmark::State &state, const block_exports *block, mapping m, std::size_t count,
               std::size_t misalignment, std::size_t input_offset) {
    tessolan_bench::configure(*block, m.mode, m.block_length, count);
    placed_array input(m.inputs_for(count), input_offset);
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

double median(std::vector<double> &values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A host's loop over 4096 doubles, built without AVX, timed three times in
// every iteration: with clean vector state and no call before it, right
// after update, and after update followed by vzeroupper (the calls
// themselves untimed). The last separates what update leaves in the vector
// registers from what its memory traffic does to the host's caches. Taking
// the three in turn keeps their ratios steady while the machine's load
// drifts, and medians are not moved by an interruption as a mean is.
void run_host_loop(benchmark::State &state, mapping m, std::size_t count) {
    constexpr std::size_t host_elements = 4096;
    placed_array host_input(host_elements, input_page_offset);
    placed_array host_output(host_elements, 0);
    tessolan_bench::configure(tessolan_block, m.mode, m.block_length, count);
    placed_array input(m.inputs_for(count), input_page_offset);
    placed_array output(count * m.block_length, 0);
    const auto timed_host_loop = [&] {
        const auto start = std::chrono::steady_clock::now();
        tessolan_bench::legacy_sse_host_loop(host_input.data(), host_output.data(), host_elements, 1.5, 0.25);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(host_output.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(stop - start).count();
    };
    std::vector<double> alone;
    std::vector<double> after;
    std::vector<double> cleared;
    for (auto _ : state) {
        tessolan_bench::clear_upper_vector_state();
        alone.push_back(timed_host_loop());
        tessolan_block.update(input.data(), output.data());
        after.push_back(timed_host_loop());
        tessolan_block.update(input.data(), output.data());
        tessolan_bench::clear_upper_vector_state();
        cleared.push_back(timed_host_loop());
        state.SetIterationTime(after.back());
    }
    if (!after.empty()) {
        state.counters["alone_ns"] = median(alone) * 1e9;
        state.counters["after_ns"] = median(after) * 1e9;
        state.counters["after_vzeroupper_ns"] = median(cleared) * 1e9;
    }
}

void register_update(const std::string &prefix, const block_exports *block, mapping m, std::size_t count,
                     std::size_t misalignment = 0, std::size_t input_offset = input_page_offset) {
    benchmark::RegisterBenchmark(
        (prefix + "/" + m.name() + "/n:" + std::to_string(count * m.block_length)).c_str(), run_block, block, m,
        count, misalignment, input_offset);
}

void register_all() {
    const std::size_t sizes[] = {6, 16, 4 << 10, 64 << 10, 1 << 20, 16 << 20};
    for (std::size_t n : sizes) {
        const std::string at = "/n:" + std::to_string(n);
        benchmark::RegisterBenchmark(("memcpy" + at).c_str(), run_memcpy, n);
        benchmark::RegisterBenchmark(("memset" + at).c_str(), run_memset, n);
        if (n <= 16) {
            // The floor of a small call: the same call into a library that does nothing.
            const mapping any{tessolan_bench::one_to_one, 1};
            benchmark::RegisterBenchmark(("null" + at).c_str(), run_block, &null_block, any, n, std::size_t{0},
                                         input_page_offset);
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
            if (m.block_length >= 8 && (n == 4 << 10 || n == 64 << 10)) {
                // Long blocks in cache with the input elsewhere in its page,
                // the same page offset as the output (0) included: where
                // input loads may wait behind output stores to addresses
                // equal modulo 4 KiB.
                for (const std::size_t offset : {0U, 1024U, 3072U}) {
                    register_update("update/input_offset:" + std::to_string(offset), &tessolan_block, m, count, 0,
                                    offset);
                }
            }
            if (count * m.block_length != n) {
                // The C library functions of exactly the same bytes.
                const std::string same = "/n:" + std::to_string(count * m.block_length);
                benchmark::RegisterBenchmark(("memcpy" + same).c_str(), run_memcpy, count * m.block_length);
                benchmark::RegisterBenchmark(("memset" + same).c_str(), run_memset, count * m.block_length);
            }
        }
    }

#if TESSOLAN_X86_KERNELS
    // The host's loop after update of each mapping: the in-cache size, and
    // one-to-one of 40 elements, past the inline few.
    std::vector<std::pair<mapping, std::size_t>> cases;
    for (const mapping m : tessolan_bench::every_mapping()) {
        cases.emplace_back(m, m.count_for(4096));
    }
    cases.emplace_back(mapping{tessolan_bench::one_to_one, 1}, 40);
    for (const auto &[m, count] : cases) {
        const std::string name = "host_loop/" + m.name() + "/n:" + std::to_string(count * m.block_length);
        benchmark::RegisterBenchmark(name.c_str(), run_host_loop, m, count)->UseManualTime();
    }
#endif
}

} // namespace

int main(int argc, char **argv) {
    const char *program = "tessolan_benchmarks";
    tessolan_tools::block_library tessolan_library;
    tessolan_tools::block_library plain_library;
    tessolan_tools::block_library null_library;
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
