// SPDX-License-Identifier: MIT
// AVX2's registers as the shared loops and the benchmarks' ceiling use
// them: four 64-bit lanes, whole-register loads, stores and non-temporal
// stores as integers, vzeroupper to leave. The AVX2 kernel set's traits
// build on these, and so does the benchmark of its ceiling, so that both
// move the same registers. Compiled for AVX2 (TESSOLAN_AVX2_TARGET) with
// internal linkage in each file that includes it.
#pragma once

#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include <immintrin.h>

#include <stddef.h>
#include <stdint.h>

#define TESSOLAN_AVX2_TARGET __attribute__((target("avx2")))

namespace tessolan {
namespace {

struct avx2_registers {
    using vector = __m256i;
    static constexpr size_t lanes = 4;
    [[gnu::always_inline]] TESSOLAN_AVX2_TARGET static vector splat(uint64_t bits) {
        return _mm256_set1_epi64x(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_AVX2_TARGET static vector load(const double *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    [[gnu::always_inline]] TESSOLAN_AVX2_TARGET static void store(double *p, vector v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_AVX2_TARGET static void stream(double *p, vector v) {
        _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_AVX2_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_AVX2_TARGET static void clean_upper() { _mm256_zeroupper(); }
};

} // namespace
} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
