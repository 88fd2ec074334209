// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX-512: eight doubles per register, one
// register per cache line, masked loads and stores at the edges so that
// exactly the stated elements are touched, and block fill in whole,
// aligned cache lines.
#include "dispatch/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "core/exact_product.h"
#include "core/size_classes.h"
#include "dispatch/kernel_table.h"

#include <immintrin.h>

#include <cstdint>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("avx512f")))

namespace tessolan {
namespace {

[[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline __mmask8 first_lanes(std::size_t n) {
    return static_cast<__mmask8>((1U << n) - 1U);
}

struct avx512 {
    using vector = __m512i;
    static constexpr std::size_t lanes = 8;
    // Stores that split cache lines cost more than a masked head.
    static constexpr bool aligns_head = true;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector broadcast(std::uint64_t bits) {
        return _mm512_set1_epi64(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) { return _mm512_loadu_si512(p); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) { _mm512_storeu_si512(p, v); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) {
        _mm512_stream_si512(reinterpret_cast<__m512i *>(p), v);
    }
    // exact_product lane by lane: the lanes whose magnitude is above
    // infinity's, as a mask, get the quiet bit (three instructions).
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector product(vector v) {
        using namespace product_bits;
        const __mmask8 nan = _mm512_cmpgt_epu64_mask(_mm512_and_si512(v, broadcast(magnitude)), broadcast(infinity));
        return _mm512_mask_or_epi64(v, nan, v, broadcast(quiet_bit));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void product_first(const double *in, double *out,
                                                                            std::size_t n) {
        const __mmask8 m = first_lanes(n);
        _mm512_mask_storeu_epi64(out, m, product(_mm512_maskz_loadu_epi64(m, in)));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store_first(double *out, std::size_t n, vector v) {
        _mm512_mask_storeu_epi64(out, first_lanes(n), v);
    }
    // One whole register and a masked one: no branch on the count.
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void few_one_to_one(const double *in, double *out,
                                                                             std::size_t n) {
        static_assert(few_in_wide_registers >= lanes && inline_elements <= 2 * lanes);
        const __mmask8 rest = first_lanes(n - lanes);
        const __m512i a = product(load(in));
        const __m512i b = product(_mm512_maskz_loadu_epi64(rest, in + lanes));
        store(out, a);
        _mm512_mask_storeu_epi64(out + lanes, rest, b);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void clean_upper() { _mm256_zeroupper(); }
    // Defined in avx512_block_fill.h: cache-line strategies by block length.
    TESSOLAN_KERNEL_TARGET static void block_fill(const double *input, double *output, std::size_t block_count,
                                                  std::size_t block_length, bool stream);
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"
// After the shared loops, which its strategies use.
#include "kernels/avx512_block_fill.h"

namespace tessolan {

constinit const kernel_set avx512_kernels = vector_loops::kernels_of<avx512>("avx512");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
