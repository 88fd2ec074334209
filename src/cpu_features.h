// Which wider instruction sets this processor and operating system support.
#pragma once

namespace tessolan {

struct cpu_features {
    bool sse;    // the MXCSR register exists (always on x86-64)
    bool avx2;
    bool avx512; // AVX-512 F
};

// Asks the processor (CPUID) and the operating system (XGETBV: are the
// wider registers saved on a context switch). Runs no code at load; the
// result is cached on first use.
cpu_features detected_cpu_features();

} // namespace tessolan
