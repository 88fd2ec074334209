// SPDX-License-Identifier: MIT
// Kernels for x86 processors with SSE2 (every x86-64 processor, and most
// 32-bit ones): two elements per register, edges one element at a time,
// the shared loops' product and block fill.
#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "kernels/kernel_set.h"

#include <emmintrin.h>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("sse2")))

namespace tessolan {
namespace {

struct sse2 {
    using vector = __m128i;
    static constexpr size_t lanes = 2;
    // Stores that split cache lines cost more than a head of one element
    // (sse2/kernel/broadcast/n:4096/offset:8).
    static constexpr bool aligns_head = true;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector splat(uint64_t bits) {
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
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    static void clean_upper() {} // 128-bit registers only
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set sse2_kernels = vector_loops::kernels_of<sse2>("sse2");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
