// SPDX-License-Identifier: MIT
// The ceiling of the avx2 kernel set: 256-bit registers.
#include "roofline_stores.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstddef>

// Must be defined before roofline_loops.h is included, since that header stops the build without
// it and puts it on each of its loops.
#define ROOFLINE_TARGET __attribute__((target("avx2")))

namespace tessolan_bench {
namespace {

// The register type the loops are instantiated over. It moves doubles as raw integer bits, so no
// arithmetic touches them.
struct avx2_registers {
    using vector = __m256i;
    static constexpr std::size_t lanes = 4;
    [[gnu::always_inline]] ROOFLINE_TARGET static vector load(const double *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void store(double *p, vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    // Needs p on a 32-byte boundary, unlike store; the loops pass only addresses on the register
    // grid.
    [[gnu::always_inline]] ROOFLINE_TARGET static void stream(double *p, vector v) { _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v); }
    // Non-temporal stores are weakly ordered; the fence puts them ahead of later stores.
    [[gnu::always_inline]] ROOFLINE_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void clean_upper() { _mm256_zeroupper(); }
};

} // namespace
} // namespace tessolan_bench

#include "roofline_loops.h"

namespace tessolan_bench {

const roofline_stores avx2_roofline = stores_of<avx2_registers>("avx2");

} // namespace tessolan_bench

#endif
