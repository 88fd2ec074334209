// update beside the C library's memcpy/memset of the same bytes and beside a
// plain loop of the same mapping called through a function pointer, in one
// run. Every benchmark reports the output bytes it writes per second, so
// that any two can be compared as a ratio (bench/ratio_table.py).
#include "dynamic_library.h"
#include "tessolan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A block loaded by file name: tessolan, or the plain implementation.
struct loaded_block {
    tessolan_initialize_fn initialize = nullptr;
    tessolan_update_fn update = nullptr;
};

loaded_block tessolan_block;
loaded_block plain_block;

// Output bytes written per second.
void set_bytes(benchmark::State &state, std::size_t elements) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(elements * sizeof(double)));
}

enum mode : int { one_to_one = 0, block_fill = 1, broadcast = 2 };

struct arrays {
    std::vector<double> input;
    std::vector<double> output;
    arrays(std::size_t inputs, std::size_t outputs) : input(inputs), output(outputs) {
        for (std::size_t i = 0; i < inputs; ++i) {
            input[i] = 0.5 + static_cast<double>(i);
        }
        // Touch every page before timing.
        std::memset(output.data(), 1, outputs * sizeof(double));
    }
};

std::size_t inputs_for(int m, std::size_t count, std::size_t length) {
    return m == broadcast ? 1 : m == block_fill ? count : count * length;
}

void run_block(benchmark::State &state, const loaded_block &block, int m, std::size_t count,
               std::size_t length) {
    const double params[3] = {static_cast<double>(m), static_cast<double>(length), static_cast<double>(count)};
    double result = 0.0;
    block.initialize(params, &result);
    arrays a(inputs_for(m, count, length), count * length);
    const tessolan_update_fn update = block.update;
    for (auto _ : state) {
        update(a.input.data(), a.output.data());
        benchmark::DoNotOptimize(a.output.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, count * length);
}

void run_update(benchmark::State &state, int m, std::size_t count, std::size_t length) {
    run_block(state, tessolan_block, m, count, length);
}

void run_plain(benchmark::State &state, int m, std::size_t count, std::size_t length) {
    run_block(state, plain_block, m, count, length);
}

void run_memcpy(benchmark::State &state, std::size_t n) {
    arrays a(n, n);
    for (auto _ : state) {
        std::memcpy(a.output.data(), a.input.data(), n * sizeof(double));
        benchmark::DoNotOptimize(a.output.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, n);
}

void run_memset(benchmark::State &state, std::size_t n) {
    arrays a(1, n);
    for (auto _ : state) {
        std::memset(a.output.data(), 0x3F, n * sizeof(double));
        benchmark::DoNotOptimize(a.output.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, n);
}

void register_all() {
    const std::size_t sizes[] = {6, 4 << 10, 64 << 10, 1 << 20, 16 << 20};
    const std::size_t lengths[] = {1, 2, 3, 4, 8, 64};
    for (std::size_t n : sizes) {
        const std::string at = "/n:" + std::to_string(n);
        benchmark::RegisterBenchmark(("memcpy" + at).c_str(), run_memcpy, n);
        benchmark::RegisterBenchmark(("memset" + at).c_str(), run_memset, n);
        benchmark::RegisterBenchmark(("update/one_to_one" + at).c_str(), run_update, one_to_one, n, 1);
        benchmark::RegisterBenchmark(("plain/one_to_one" + at).c_str(), run_plain, one_to_one, n, 1);
        benchmark::RegisterBenchmark(("update/broadcast" + at).c_str(), run_update, broadcast, n, 1);
        benchmark::RegisterBenchmark(("plain/broadcast" + at).c_str(), run_plain, broadcast, n, 1);
        for (std::size_t length : lengths) {
            const std::size_t count = n / length;
            if (count == 0) {
                continue;
            }
            const std::string name = "/block_fill/length:" + std::to_string(length) + "/n:" +
                                     std::to_string(count * length);
            benchmark::RegisterBenchmark(("update" + name).c_str(), run_update, block_fill, count, length);
            benchmark::RegisterBenchmark(("plain" + name).c_str(), run_plain, block_fill, count, length);
            if (count * length != n) {
                // The C library functions of exactly the same bytes.
                const std::string same = "/n:" + std::to_string(count * length);
                benchmark::RegisterBenchmark(("memcpy" + same).c_str(), run_memcpy, count * length);
                benchmark::RegisterBenchmark(("memset" + same).c_str(), run_memset, count * length);
            }
        }
    }
}

// Loads a block library from beside this program.
bool load(tessolan_tools::dynamic_library &library, const char *file_name, loaded_block &block) {
    const std::string path = tessolan_tools::executable_directory() + file_name;
    if (!library.open(path)) {
        std::fprintf(stderr, "tessolan_benchmarks: cannot load '%s': %s\n", path.c_str(), library.error().c_str());
        return false;
    }
    block.initialize = reinterpret_cast<tessolan_initialize_fn>(library.symbol("initialize"));
    block.update = reinterpret_cast<tessolan_update_fn>(library.symbol("update"));
    if (block.initialize == nullptr || block.update == nullptr) {
        std::fprintf(stderr, "tessolan_benchmarks: '%s' lacks an export\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    tessolan_tools::dynamic_library tessolan_library;
    tessolan_tools::dynamic_library plain_library;
    if (!load(tessolan_library, tessolan_tools::default_library_file_name(), tessolan_block) ||
        !load(plain_library, PLAIN_BLOCK_FILE_NAME, plain_block)) {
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
