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

#if TESSOLAN_X86_KERNELS

namespace {

unsigned long long extended_control_register_0() {
    unsigned eax = 0;
    unsigned edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

} // namespace

unsigned detect_cpu_features() {
    x86_registers r;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return 0;
    }
    r.leaf1_ecx = ecx;
    r.leaf1_edx = edx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        r.leaf7_ebx = ebx;
    }
    // XGETBV faults unless the operating system has enabled it.
    if ((r.leaf1_ecx & x86_bits::leaf1_ecx_osxsave) != 0) {
        r.xcr0 = extended_control_register_0();
    }
    return x86_cpu_features(r);
}

#else

unsigned detect_cpu_features() { return 0; }

#endif

} // namespace tessolan
