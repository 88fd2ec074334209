// SPDX-License-Identifier: MIT
// The kernel set update takes for a processor's features: the best one the
// processor can run, never one that needs a feature it lacks.
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tessolan_test {
namespace {

using namespace tessolan;

struct selection_case {
    unsigned features;
    const char *expected;
};

#if defined(__x86_64__) || defined(__i386__)
// AVX-512 alone (no AVX2 reported) is a processor no set may trust with
// 256-bit code, so it gets SSE2.
const selection_case cases[] = {
    {0, "portable"},
    {cpu_sse2, "sse2"},
    {cpu_sse2 | cpu_avx2, "avx2"},
    {cpu_sse2 | cpu_avx2 | cpu_avx512, "avx512"},
    {cpu_sse2 | cpu_avx512, "sse2"},
};
#elif defined(__aarch64__)
const selection_case cases[] = {{0, "neon"}};
#else
const selection_case cases[] = {{0, "portable"}};
#endif

TEST(kernel_selection, takes_the_best_set_the_features_allow) {
    for (const selection_case &c : cases) {
        EXPECT_EQ(std::string(best_kernel_set(c.features).name), c.expected) << "features 0x" << std::hex << c.features;
    }
}

} // namespace
} // namespace tessolan_test
