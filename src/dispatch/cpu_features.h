// SPDX-License-Identifier: MIT
// The instruction-set extensions this processor and operating system
// support, as bits that a kernel set's requirements are compared with.
#pragma once

namespace tessolan {

enum cpu_feature : unsigned {
    cpu_sse2 = 1U << 0,
    cpu_avx2 = 1U << 1,   // with the operating system saving the YMM state
    cpu_avx512 = 1U << 2, // AVX-512 F, with the ZMM and mask state saved
};

// The bits of CPUID and of XCR0 (read with XGETBV) that the features are
// read from, as the processor manuals number them.
namespace x86_bits {
inline constexpr unsigned leaf1_edx_sse2 = 1U << 26;
inline constexpr unsigned leaf1_ecx_osxsave = 1U << 27; // the operating system enabled XGETBV
inline constexpr unsigned leaf1_ecx_avx = 1U << 28;
inline constexpr unsigned leaf7_ebx_avx2 = 1U << 5;
inline constexpr unsigned leaf7_ebx_avx512f = 1U << 16;
inline constexpr unsigned long long xcr0_ymm_state = 0x6;  // SSE and AVX state
inline constexpr unsigned long long xcr0_zmm_state = 0xE6; // plus opmask and all of ZMM0-31
} // namespace x86_bits

// What an x86 processor and its operating system report: the CPUID leaves
// and the extended control register that the features are read from. A
// leaf the processor lacks, or XCR0 when the operating system has not
// enabled XGETBV (OSXSAVE clear), holds zeros.
struct x86_registers {
    unsigned leaf1_ecx = 0;
    unsigned leaf1_edx = 0;
    unsigned leaf7_ebx = 0; // leaf 7, subleaf 0
    unsigned long long xcr0 = 0;
};

// The features those values grant; the same on every processor, so that
// the rules can be tested where the registers cannot be set.
unsigned x86_cpu_features(const x86_registers &registers);

// Asks the processor (CPUID) and the operating system (XGETBV). Not
// cached here: the kernel set chosen with them is cached once, for every
// initialize.
unsigned detect_cpu_features();

} // namespace tessolan
