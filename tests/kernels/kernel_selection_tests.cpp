// SPDX-License-Identifier: MIT
// The kernel set update takes for a processor's features: the best one the
// processor can run, never one that needs a feature it lacks.
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"
#include "kernels/kernel_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessolan_test {
namespace {

using namespace tessolan;

struct selection_case {
    unsigned features;
    const char *expected;
};

#if TESSOLAN_X86_KERNELS
// AVX-512 alone (no AVX2 reported) is a processor no set may trust with
// 256-bit code, so it gets SSE2.
const selection_case cases[] = {
    {0, "portable"},
    {cpu_sse2, "sse2"},
    {cpu_sse2 | cpu_avx2, "avx2"},
    {cpu_sse2 | cpu_avx2 | cpu_avx512, "avx512"},
    {cpu_sse2 | cpu_avx512, "sse2"},
};
#elif TESSOLAN_ARM64_KERNELS
const selection_case cases[] = {{0, "neon"}};
#else
const selection_case cases[] = {{0, "portable"}};
#endif

TEST(kernel_selection, takes_the_best_set_the_features_allow) {
    for (const selection_case &c : cases) {
        EXPECT_EQ(std::string(best_kernel_set(c.features).name), c.expected) << "features 0x" << std::hex << c.features;
    }
}

// The registers of a processor with everything the sets need, and the
// operating system saving every state; each row below takes one thing away
// or shows what else is not needed.
constexpr unsigned sse2_bit = 1U << 26;     // leaf 1, EDX
constexpr unsigned osxsave_bit = 1U << 27;  // leaf 1, ECX
constexpr unsigned avx_bit = 1U << 28;      // leaf 1, ECX
constexpr unsigned avx2_bit = 1U << 5;      // leaf 7, EBX
constexpr unsigned avx512f_bit = 1U << 16;  // leaf 7, EBX
constexpr unsigned avx512bw_bit = 1U << 30; // leaf 7, EBX
constexpr unsigned avx512vl_bit = 1U << 31; // leaf 7, EBX
constexpr x86_registers everything{osxsave_bit | avx_bit, sse2_bit, avx2_bit | avx512f_bit | avx512bw_bit | avx512vl_bit,
                                   0xE7};

x86_registers with(x86_registers r, unsigned x86_registers::*field, unsigned clear, unsigned set = 0) {
    r.*field = (r.*field & ~clear) | set;
    return r;
}

x86_registers with_xcr0(x86_registers r, unsigned long long xcr0) {
    r.xcr0 = xcr0;
    return r;
}

struct detection_case {
    const char *what;
    x86_registers registers;
    unsigned features;
};

constexpr unsigned all = cpu_sse2 | cpu_avx2 | cpu_avx512;
constexpr unsigned up_to_avx2 = cpu_sse2 | cpu_avx2;

const detection_case detection_cases[] = {
    {"everything", everything, all},
    {"no leaf answered", {}, 0},
    {"SSE2 alone", {0, sse2_bit, 0, 0}, cpu_sse2},
    {"every leaf-1 EDX bit but SSE2", {0, ~sse2_bit, 0, 0}, 0},
    {"AVX without AVX2", with(everything, &x86_registers::leaf7_ebx, avx2_bit), cpu_sse2},
    {"every leaf-7 EBX bit but AVX2", with(everything, &x86_registers::leaf7_ebx, ~0U, ~avx2_bit), cpu_sse2},
    {"AVX2 without AVX", with(everything, &x86_registers::leaf1_ecx, avx_bit), cpu_sse2},
    {"every leaf-1 ECX bit but AVX", with(everything, &x86_registers::leaf1_ecx, ~0U, ~avx_bit), cpu_sse2},
    {"AVX2 without OSXSAVE", with(everything, &x86_registers::leaf1_ecx, osxsave_bit), cpu_sse2},
    {"every leaf-1 ECX bit but OSXSAVE", with(everything, &x86_registers::leaf1_ecx, ~0U, ~osxsave_bit), cpu_sse2},
    {"YMM state not saved", with_xcr0(everything, 0x3), cpu_sse2},
    {"SSE state not saved", with_xcr0(everything, 0xE5), cpu_sse2},
    {"only x87 state saved", with_xcr0(everything, 0x1), cpu_sse2},
    {"YMM saved, no AVX-512 state", with_xcr0(everything, 0x7), up_to_avx2},
    {"opmask state not saved", with_xcr0(everything, 0xC7), up_to_avx2},
    {"upper halves of ZMM0-15 not saved", with_xcr0(everything, 0xA7), up_to_avx2},
    {"ZMM16-31 not saved", with_xcr0(everything, 0x67), up_to_avx2},
    {"AVX-512 state saved, x87 state not", with_xcr0(everything, 0xE6), all},
    {"AVX-512 F without BW or VL", with(everything, &x86_registers::leaf7_ebx, avx512bw_bit | avx512vl_bit), all},
    {"AVX-512 BW and VL without F", with(everything, &x86_registers::leaf7_ebx, avx512f_bit), up_to_avx2},
    {"every leaf-7 EBX bit but AVX-512 F", with(everything, &x86_registers::leaf7_ebx, ~0U, ~avx512f_bit), up_to_avx2},
    {"AVX-512 F without AVX2", with(everything, &x86_registers::leaf7_ebx, avx2_bit), cpu_sse2},
};

// The table holds the sets of the compiler's target family, judged from
// the compiler's own macros here, apart from the block's target header:
// the vector sets of that family, none of another, the portable set last.
TEST(kernel_table, holds_the_sets_of_the_compilers_target_family) {
    std::vector<std::string> names;
    for (const kernel_table_row &row : kernel_table()) {
        names.push_back(row.set->name);
    }
    const auto holds = [&names](const char *name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const bool x86 = TESSOLAN_X86_KERNELS;
    const bool arm64 = TESSOLAN_ARM64_KERNELS;
    for (const char *name : {"sse2", "avx2", "avx512"}) {
        EXPECT_EQ(holds(name), x86) << name;
    }
    EXPECT_EQ(holds("neon"), arm64);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "portable");
}

// Detection as a function of the register values, for what an emulator
// cannot show: processors and operating systems that lack one piece.
TEST(cpu_detection, grants_a_feature_only_with_every_bit_it_needs) {
    for (const detection_case &c : detection_cases) {
        EXPECT_EQ(x86_cpu_features(c.registers), c.features) << c.what;
    }
}

} // namespace
} // namespace tessolan_test
