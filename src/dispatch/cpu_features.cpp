// SPDX-License-Identifier: MIT
#include "dispatch/cpu_features.h"

#include "kernels/kernel_target.h"

// The processor is asked where there are x86 kernels to choose among.
#if TESSOLAN_X86_KERNELS
#include <cpuid.h>
#endif

namespace tessolan {

unsigned x86_cpu_features(const x86_registers &r) {
    using namespace x86_bits;
    unsigned features = (r.leaf1_edx & leaf1_edx_sse2) != 0 ? cpu_sse2 : 0U;
    const bool osxsave = (r.leaf1_ecx & leaf1_ecx_osxsave) != 0;
    const bool avx = (r.leaf1_ecx & leaf1_ecx_avx) != 0;
    if (!osxsave || !avx) {
        return features;
    }
    const bool ymm_saved = (r.xcr0 & xcr0_ymm_state) == xcr0_ymm_state;
    const bool zmm_saved = (r.xcr0 & xcr0_zmm_state) == xcr0_zmm_state;
    // The AVX-512 kernels are compiled for AVX-512 F, which includes AVX2:
    // the set needs both, and nothing of AVX-512 beyond F.
    if (ymm_saved && (r.leaf7_ebx & leaf7_ebx_avx2) != 0) {
        features |= cpu_avx2;
        if (zmm_saved && (r.leaf7_ebx & leaf7_ebx_avx512f) != 0) {
            features |= cpu_avx512;
        }
    }
    return features;
}

cpu_identity x86_cpu_identity(const x86_registers &r) {
    using namespace x86_bits;
    cpu_identity identity;
    if (r.leaf0_ebx == intel_ebx && r.leaf0_edx == intel_edx && r.leaf0_ecx == intel_ecx) {
        identity.vendor = cpu_vendor::intel;
    } else if (r.leaf0_ebx == amd_ebx && r.leaf0_edx == amd_edx && r.leaf0_ecx == amd_ecx) {
        identity.vendor = cpu_vendor::amd;
    }
    // The extended family adds to family 15 only; the extended model
    // extends families 6 and 15 only.
    const unsigned base_family = (r.leaf1_eax >> 8) & 0xF;
    const unsigned base_model = (r.leaf1_eax >> 4) & 0xF;
    identity.family = base_family == 0xF ? base_family + ((r.leaf1_eax >> 20) & 0xFF) : base_family;
    identity.model =
        base_family == 0x6 || base_family == 0xF ? (((r.leaf1_eax >> 16) & 0xF) << 4) | base_model : base_model;
    return identity;
}

#if TESSOLAN_X86_KERNELS

namespace {

unsigned long long extended_control_register_0() {
    unsigned eax = 0;
    unsigned edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

} // namespace

cpu_description detect_cpu() {
    x86_registers r;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return {};
    }
    r.leaf0_ebx = ebx;
    r.leaf0_edx = edx;
    r.leaf0_ecx = ecx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return {};
    }
    r.leaf1_eax = eax;
    r.leaf1_ecx = ecx;
    r.leaf1_edx = edx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        r.leaf7_ebx = ebx;
    }
    // XGETBV faults unless the operating system has enabled it.
    if ((r.leaf1_ecx & x86_bits::leaf1_ecx_osxsave) != 0) {
        r.xcr0 = extended_control_register_0();
    }
    return {x86_cpu_features(r), x86_cpu_identity(r)};
}

#else

cpu_description detect_cpu() { return {}; }

#endif

} // namespace tessolan
