// SPDX-License-Identifier: MIT
// Many threads calling update at once, each with its own output array,
// after one initialize -- including the very first updates after loading,
// which all follow the plan that one initialize made.
#include "support/guarded_array.h"
#include "loaded_block.h"
#include "support/reference_model.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace tessolan_test {
namespace {

constexpr int thread_count = 8;
constexpr int calls_per_thread = 300;

TEST(concurrency, eight_threads_updating_at_once_all_get_exact_outputs) {
    const std::array<double, 3> parameter_sets[] = {{1, 7, 300}, {2, 2048, 1}, {0, 3000, 1}, {1, 1, 999}};
    for (const auto &params : parameter_sets) {
        loaded_block block; // fresh: its first initialize chooses the kernels
        ASSERT_TRUE(block.open(built_library_path())) << block.error();
        double result = 0.0;
        block.initialize(params.data(), &result);

        const model_settings s = model_initialize(params.data());
        const model_footprint f = model_footprint_of(s);
        std::vector<double> inputs(f.inputs);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            inputs[i] = 0.25 * static_cast<double>(i) - 3.0;
        }
        std::vector<double> expected(f.outputs);
        model_update(s, inputs.data(), expected.data());

        // A start line the threads spin on. std::latch waits, where there is
        // no futex (Windows), through a fallback in which one run of this
        // test under Wine waited for good with every thread idle.
        std::atomic<int> arrived{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&] {
                guarded_array out(f.outputs);
                arrived.fetch_add(1);
                while (arrived.load() < thread_count) {
                    std::this_thread::yield();
                }
                for (int call = 0; call < calls_per_thread; ++call) {
                    out.fill_bits(0);
                    block.update(inputs.data(), out.data());
                    if (std::memcmp(out.data(), expected.data(), expected.size() * sizeof(double)) != 0) {
                        wrong.fetch_add(1);
                    }
                }
                if (!out.slack_intact()) {
                    wrong.fetch_add(1);
                }
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
        EXPECT_EQ(wrong.load(), 0) << "mode " << s.mode << ", " << thread_count << " threads x "
                                   << calls_per_thread << " calls";
    }
}

} // namespace
} // namespace tessolan_test
