// SPDX-License-Identifier: MIT
#include "upper_vector_state.h"

#include "kernels/kernel_target.h"

namespace tessolan_bench {

void clear_upper_vector_state() {
#if TESSOLAN_X86_KERNELS
    if (__builtin_cpu_supports("avx")) {
        // The assembler takes the instruction whatever the compiler's target.
        __asm__ volatile("vzeroupper");
    }
#endif
}

} // namespace tessolan_bench
