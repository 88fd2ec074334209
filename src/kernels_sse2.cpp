// SPDX-License-Identifier: MIT
// Kernels for x86 processors with SSE2 (every x86-64 processor, and most
// 32-bit ones): two doubles per register, edges one element at a time.
#include "gain_product.h"
#include "kernel_table.h"

#include <emmintrin.h>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("sse2")))

namespace tessolan {
namespace {

struct sse2 {
    using vector = __m128d;
    static constexpr std::size_t lanes = 2;
    static constexpr bool aligns_head = false;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector broadcast(double x) { return _mm_set1_pd(x); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) { return _mm_loadu_pd(p); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) { _mm_storeu_pd(p, v); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) { _mm_stream_pd(p, v); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector multiply(vector a, vector b) {
        return _mm_mul_pd(a, b);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void multiply_first(const double *in, double *out,
                                                                             std::size_t n, vector g) {
        for (std::size_t k = 0; k < n; ++k) {
            _mm_store_sd(out + k, _mm_mul_sd(_mm_load_sd(in + k), g));
        }
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store_first(double *out, std::size_t n, vector v) {
        for (std::size_t k = 0; k < n; ++k) {
            _mm_store_sd(out + k, v);
        }
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    static void clean_upper() {} // 128-bit registers only
};

} // namespace
} // namespace tessolan

#include "vector_loops.h"

namespace tessolan {
namespace {

TESSOLAN_KERNEL_TARGET void block_fill(const double *input, double *output, std::size_t block_count,
                                       std::size_t block_length, double gain, bool) {
    vector_loops::long_blocks<sse2>(input, output, block_count, block_length, gain);
}

} // namespace

constinit const kernel_set sse2_kernels{"sse2", vector_loops::one_to_one<sse2>, vector_loops::fill<sse2>,
                                        block_fill};

} // namespace tessolan
