// SPDX-License-Identifier: MIT
// Kernels for x86 processors with SSE2 (every x86-64 processor, and most
// 32-bit ones): two elements per register, edges one element at a time.
#include "exact_product.h"
#include "kernel_table.h"

#include <emmintrin.h>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("sse2")))

namespace tessolan {
namespace {

struct sse2 {
    using vector = __m128i;
    static constexpr std::size_t lanes = 2;
    static constexpr bool aligns_head = false;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector broadcast(std::uint64_t bits) {
        return _mm_set1_epi64x(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) {
        _mm_stream_si128(reinterpret_cast<__m128i *>(p), v);
    }
    // exact_product lane by lane: pand, paddq, psrlq, pand, por.
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector product(vector v) {
        using namespace product_bits;
        const __m128i carry = _mm_add_epi64(_mm_and_si128(v, broadcast(magnitude)), broadcast(nan_carry));
        return _mm_or_si128(v, _mm_and_si128(_mm_srli_epi64(carry, carry_to_quiet), broadcast(quiet_bit)));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    static void clean_upper() {} // 128-bit registers only
};

} // namespace
} // namespace tessolan

#include "vector_loops.h"

namespace tessolan {

constinit const kernel_set sse2_kernels = vector_loops::kernels_of<sse2>("sse2");

} // namespace tessolan
