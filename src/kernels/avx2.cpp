// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX2: four elements per register, edges
// written one element at a time, the shared loops' block fill, and a
// product of its own.
#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "core/exact_product.h"
#include "kernels/kernel_set.h"

#include <immintrin.h>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("avx2")))

namespace tessolan {
namespace {

struct avx2 {
    using vector = __m256i;
    static constexpr size_t lanes = 4;
    // Stores that split cache lines cost more than a head written one
    // element at a time (avx2/kernel/broadcast/n:4096/offset:8).
    static constexpr bool aligns_head = true;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector splat(uint64_t bits) {
        return _mm256_set1_epi64x(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) {
        _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v);
    }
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
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void clean_upper() { _mm256_zeroupper(); }
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set avx2_kernels = vector_loops::kernels_of<avx2>("avx2");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
