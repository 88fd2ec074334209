// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX2: AVX2's registers
// (avx2_registers.h), edges written one element at a time, the shared
// loops' block fill, and a product of its own.
#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "core/exact_product.h"
#include "kernels/avx2_registers.h"
#include "kernels/kernel_set.h"

#define TESSOLAN_KERNEL_TARGET TESSOLAN_AVX2_TARGET

namespace tessolan {
namespace {

struct avx2 : avx2_registers {
    // Stores that split cache lines cost more than a head written one
    // element at a time (avx2/kernel/broadcast/n:4096/offset:8).
    static constexpr bool aligns_head = true;
    // exact_product lane by lane, one operation shorter than the shared
    // loops' default: a NaN's magnitude is above infinity's (both
    // non-negative, so the signed comparison serves). Kept where it is no
    // slower than lane_product (avx2/kernel/one_to_one/n:4096/offset:0,
    // avx2/kernel/block_fill/length:5/n:4095/offset:0).
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector product(vector v) {
        using namespace product_bits;
        const __m256i nan = _mm256_cmpgt_epi64(_mm256_and_si256(v, splat(magnitude)),
                                               splat(infinity));
        return _mm256_or_si256(v, _mm256_and_si256(nan, splat(quiet_bit)));
    }
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set avx2_kernels = vector_loops::kernels_of<avx2>("avx2");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
