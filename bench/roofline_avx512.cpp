// SPDX-License-Identifier: MIT
// The ceiling of the avx512 kernel set: 512-bit registers.
#include "roofline_stores.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstddef>

#define ROOFLINE_TARGET __attribute__((target("avx512f")))

namespace tessolan_bench {
namespace {

struct avx512_registers {
    using vector = __m512i;
    static constexpr std::size_t lanes = 8;
    [[gnu::always_inline]] ROOFLINE_TARGET static vector load(const double *p) { return _mm512_loadu_si512(p); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void store(double *p, vector v) { _mm512_storeu_si512(p, v); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void stream(double *p, vector v) { _mm512_stream_si512(reinterpret_cast<__m512i *>(p), v); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void clean_upper() { _mm256_zeroupper(); }
};

} // namespace
} // namespace tessolan_bench

#include "roofline_loops.h"

namespace tessolan_bench {

const roofline_stores avx512_roofline = stores_of<avx512_registers>("avx512");

} // namespace tessolan_bench

#endif
