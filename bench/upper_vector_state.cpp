// SPDX-License-Identifier: MIT
#include "upper_vector_state.h"

namespace tessolan_bench {

void clear_upper_vector_state() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx")) {
        // The assembler takes the instruction whatever the compiler's target.
        __asm__ volatile("vzeroupper");
    }
#endif
}

} // namespace tessolan_bench
