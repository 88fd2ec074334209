// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX-512: the shared loops over the
// set's traits (avx512_traits.h) and its own block fill.
#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "kernels/kernel_set.h"
#include "kernels/avx512_block_fill.h"

namespace tessolan {

constinit const kernel_set avx512_kernels = vector_loops::kernels_of<avx512>("avx512");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
