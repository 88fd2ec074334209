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

// Asks the processor (CPUID) and the operating system (XGETBV). Not
// cached here: update caches the kernel set it chooses with them.
unsigned detect_cpu_features();

} // namespace tessolan
