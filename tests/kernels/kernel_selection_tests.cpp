// SPDX-License-Identifier: MIT
// The kernel set update takes for a processor's features: the best one the
// processor can run, never one that needs a feature it lacks.
#include "dispatch/cpu_features.h"
#include "dispatch/family_preferences.h"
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

// The vendor text of leaf 0 and the signature of leaf 1, as processors
// report them, against the maker, family and model they describe and the
// family the preferences know them by.
struct identity_case {
    const char *what;
    const char *vendor; // twelve characters
    unsigned signature; // leaf 1, EAX
    cpu_identity identity;
    processor_family family;
};

x86_registers with_identity(const char *vendor, unsigned signature) {
    x86_registers r = everything;
    const auto word = [vendor](int at) {
        unsigned w = 0;
        for (int i = 3; i >= 0; --i) {
            w = (w << 8) | static_cast<unsigned char>(vendor[at + i]);
        }
        return w;
    };
    r.leaf0_ebx = word(0);
    r.leaf0_edx = word(4);
    r.leaf0_ecx = word(8);
    r.leaf1_eax = signature;
    return r;
}

constexpr cpu_vendor amd = cpu_vendor::amd;
constexpr cpu_vendor intel = cpu_vendor::intel;
constexpr cpu_vendor other = cpu_vendor::other;

const identity_case identity_cases[] = {
    {"Zen 4 server (Genoa)", "AuthenticAMD", 0x00A10F11, {amd, 0x19, 0x11}, processor_family::zen4},
    {"Zen 4 desktop (Raphael)", "AuthenticAMD", 0x00A60F12, {amd, 0x19, 0x61}, processor_family::zen4},
    {"Zen 4 dense server (Bergamo)", "AuthenticAMD", 0x00AA0F01, {amd, 0x19, 0xA0}, processor_family::zen4},
    {"Zen 3 server (Milan)", "AuthenticAMD", 0x00A00F11, {amd, 0x19, 0x01}, processor_family::other},
    {"Zen 3 desktop (Vermeer)", "AuthenticAMD", 0x00A20F10, {amd, 0x19, 0x21}, processor_family::other},
    {"Zen 5 (a later family)", "AuthenticAMD", 0x00B40F40, {amd, 0x1A, 0x44}, processor_family::other},
    {"Skylake-SP", "GenuineIntel", 0x00050654, {intel, 0x6, 0x55}, processor_family::skylake_server},
    {"Cascade Lake", "GenuineIntel", 0x00050657, {intel, 0x6, 0x55}, processor_family::skylake_server},
    {"Ice Lake-SP", "GenuineIntel", 0x000606A6, {intel, 0x6, 0x6A}, processor_family::other},
    {"Skylake client", "GenuineIntel", 0x000506E3, {intel, 0x6, 0x5E}, processor_family::other},
    {"a family-15 Intel part: the extended family added", "GenuineIntel", 0x00100F29, {intel, 0x10, 0x02},
     processor_family::other},
    {"a family-5 part: no extended model", "GenuineIntel", 0x000F0543, {intel, 0x5, 0x4}, processor_family::other},
    {"Zen 4's signature from another maker", "HygonGenuine", 0x00A10F11, {other, 0x19, 0x11},
     processor_family::other},
    {"Skylake-SP's signature from another maker", "AuthenticAMD", 0x00050654, {amd, 0x6, 0x55},
     processor_family::other},
    {"no leaf answered", "\0\0\0\0\0\0\0\0\0\0\0\0", 0, {other, 0, 0}, processor_family::other},
};

TEST(cpu_detection, reads_the_maker_family_and_model_and_names_the_family) {
    for (const identity_case &c : identity_cases) {
        const x86_registers r = with_identity(c.vendor, c.signature);
        const cpu_identity identity = x86_cpu_identity(r);
        EXPECT_EQ(identity.vendor, c.identity.vendor) << c.what;
        EXPECT_EQ(identity.family, c.identity.family) << c.what;
        EXPECT_EQ(identity.model, c.identity.model) << c.what;
        EXPECT_EQ(family_of(identity), c.family) << c.what;
        EXPECT_EQ(x86_cpu_features(r), all) << c.what << ": the identity changes no feature";
    }
}

// The preferences withhold features only on a named family, and never the
// baseline: every case still has a vector set wherever one runs.
TEST(family_preferences, withhold_only_on_a_named_family_and_never_the_baseline) {
    const mapping maps[] = {mapping::one_to_one, mapping::broadcast, mapping::block_fill};
    for (const mapping map : maps) {
        for (const size_t length : {size_t{2}, size_t{3}, size_t{8}, size_t{64}}) {
            for (const size_t count : {size_t{12}, size_t{4096}, size_t{65536}, size_t{16} << 20}) {
                EXPECT_EQ(withheld_features(processor_family::other, map, length, count), 0U);
                for (const processor_family family : {processor_family::zen4, processor_family::skylake_server}) {
                    const unsigned withheld = withheld_features(family, map, length, count);
                    EXPECT_EQ(withheld & (cpu_sse2 | cpu_avx2), 0U) << static_cast<int>(family);
                }
                EXPECT_EQ(withheld_features(processor_family::skylake_server, map, length, count), cpu_avx512)
                    << "256-bit code throughout";
            }
        }
    }
}

} // namespace
} // namespace tessolan_test
