// SPDX-License-Identifier: MIT
// SSE2's registers as the shared loops and the benchmarks' ceiling use
// them: two 64-bit lanes, whole-register loads, stores and non-temporal
// stores as integers. The SSE2 kernel set's traits build on these, and so
// does the benchmark of its ceiling, so that both move the same registers.
// Compiled for SSE2 (TESSOLAN_SSE2_TARGET) with internal linkage in each
// file that includes it.
#pragma once

#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include <emmintrin.h>

#include <stddef.h>
#include <stdint.h>

#define TESSOLAN_SSE2_TARGET __attribute__((target("sse2")))

namespace tessolan {
namespace {

struct sse2_registers {
    using vector = __m128i;
    static constexpr size_t lanes = 2;
    [[gnu::always_inline]] TESSOLAN_SSE2_TARGET static vector splat(uint64_t bits) {
        return _mm_set1_epi64x(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_SSE2_TARGET static vector load(const double *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    [[gnu::always_inline]] TESSOLAN_SSE2_TARGET static void store(double *p, vector v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_SSE2_TARGET static void stream(double *p, vector v) {
        _mm_stream_si128(reinterpret_cast<__m128i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_SSE2_TARGET static void finish_streaming() { _mm_sfence(); }
    static void clean_upper() {} // 128-bit registers only
};

} // namespace
} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
