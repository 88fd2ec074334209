// SPDX-License-Identifier: MIT
// AVX-512's registers as the shared loops and the benchmarks' ceiling use
// them: eight 64-bit lanes, one register per cache line, whole-register
// loads, stores and non-temporal stores as integers, vzeroupper to leave.
// The AVX-512 kernel set's traits build on these, and so does the
// benchmark of its ceiling, so that both move the same registers. Compiled
// for AVX-512 F (TESSOLAN_AVX512_TARGET) with internal linkage in each file
// that includes it.
#pragma once

#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include <immintrin.h>

#include <stddef.h>
#include <stdint.h>

#define TESSOLAN_AVX512_TARGET __attribute__((target("avx512f")))

namespace tessolan {
namespace {

struct avx512_registers {
    using vector = __m512i;
    static constexpr size_t lanes = 8;
    [[gnu::always_inline]] TESSOLAN_AVX512_TARGET static vector splat(uint64_t bits) {
        return _mm512_set1_epi64(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_AVX512_TARGET static vector load(const double *p) {
        return _mm512_loadu_si512(p);
    }
    [[gnu::always_inline]] TESSOLAN_AVX512_TARGET static void store(double *p, vector v) {
        _mm512_storeu_si512(p, v);
    }
    [[gnu::always_inline]] TESSOLAN_AVX512_TARGET static void stream(double *p, vector v) {
        _mm512_stream_si512(reinterpret_cast<__m512i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_AVX512_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_AVX512_TARGET static void clean_upper() { _mm256_zeroupper(); }
};

} // namespace
} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
