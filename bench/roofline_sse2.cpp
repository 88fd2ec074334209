// SPDX-License-Identifier: MIT
// The ceiling of the sse2 kernel set: 128-bit registers.
#include "roofline_stores.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <emmintrin.h>

#include <cstddef>

// Lets the loops in roofline_loops.h compile for SSE2 whatever the build's default target; the
// header needs it defined first.
#define ROOFLINE_TARGET __attribute__((target("sse2")))

namespace tessolan_bench {
namespace {

// Two doubles per register put the grid at 16-byte steps, so an output 8 bytes past a boundary has
// one element before its grid.
struct sse2_registers {
    using vector = __m128i;
    static constexpr std::size_t lanes = 2;
    [[gnu::always_inline]] ROOFLINE_TARGET static vector load(const double *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    [[gnu::always_inline]] ROOFLINE_TARGET static void store(double *p, vector v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    // Faults unless p is 16-byte aligned, which is why streaming starts from the grid and not from
    // output.
    [[gnu::always_inline]] ROOFLINE_TARGET static void stream(double *p, vector v) { _mm_stream_si128(reinterpret_cast<__m128i *>(p), v); }
    // Makes the weakly ordered streaming stores visible before later stores.
    [[gnu::always_inline]] ROOFLINE_TARGET static void finish_streaming() { _mm_sfence(); }
    static void clean_upper() {} // 128-bit registers only
};

} // namespace
} // namespace tessolan_bench

#include "roofline_loops.h"

namespace tessolan_bench {

const roofline_stores sse2_roofline = stores_of<sse2_registers>("sse2");

} // namespace tessolan_bench

#endif
