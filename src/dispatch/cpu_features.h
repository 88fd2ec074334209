// SPDX-License-Identifier: MIT
// The instruction-set extensions this processor and operating system
// support, as bits that a kernel set's requirements are compared with, and
// who made the processor and which family and model it is, for the cases
// where one family runs a narrower set faster (family_preferences.h).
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
// Leaf 0's vendor text, four characters per register, in EBX, EDX, ECX order.
inline constexpr unsigned intel_ebx = 0x756E6547, intel_edx = 0x49656E69, intel_ecx = 0x6C65746E; // "GenuineIntel"
inline constexpr unsigned amd_ebx = 0x68747541, amd_edx = 0x69746E65, amd_ecx = 0x444D4163;       // "AuthenticAMD"
} // namespace x86_bits

enum class cpu_vendor : unsigned char { other, intel, amd };

// The maker, and the family and model as the manuals display them (the
// base fields joined with the extended ones).
struct cpu_identity {
    cpu_vendor vendor = cpu_vendor::other;
    unsigned family = 0;
    unsigned model = 0;
    friend constexpr bool operator==(const cpu_identity &, const cpu_identity &) = default;
};

struct cpu_description {
    unsigned features = 0; // cpu_feature bits
    cpu_identity identity;
};

// What an x86 processor and its operating system report: the CPUID leaves
// and the extended control register that the features are read from. A
// leaf the processor lacks, or XCR0 when the operating system has not
// enabled XGETBV (OSXSAVE clear), holds zeros.
struct x86_registers {
    unsigned leaf1_ecx = 0;
    unsigned leaf1_edx = 0;
    unsigned leaf7_ebx = 0; // leaf 7, subleaf 0
    unsigned long long xcr0 = 0;
    unsigned leaf0_ebx = 0, leaf0_edx = 0, leaf0_ecx = 0; // the vendor text
    unsigned leaf1_eax = 0;                               // the signature: family, model, stepping
};

// The features those values grant, and the processor they describe; the
// same on every processor, so that the rules can be tested where the
// registers cannot be set.
unsigned x86_cpu_features(const x86_registers &registers);
cpu_identity x86_cpu_identity(const x86_registers &registers);

// Asks the processor (CPUID) and the operating system (XGETBV); nothing is
// known on other processors. Not cached here: what is chosen with it is
// cached once, for every initialize.
cpu_description detect_cpu();

} // namespace tessolan
