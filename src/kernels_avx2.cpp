// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX2: four doubles per register, edges
// written one element at a time, and block fill of two or three through
// cross-lane permutations.
#include "gain_product.h"
#include "kernel_table.h"

#include <immintrin.h>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("avx2")))

namespace tessolan {
namespace {

struct avx2 {
    using vector = __m256d;
    static constexpr std::size_t lanes = 4;
    static constexpr bool aligns_head = false;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector broadcast(double x) { return _mm256_set1_pd(x); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) { return _mm256_loadu_pd(p); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) { _mm256_storeu_pd(p, v); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) { _mm256_stream_pd(p, v); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector multiply(vector a, vector b) {
        return _mm256_mul_pd(a, b);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void multiply_first(const double *in, double *out,
                                                                             std::size_t n, vector g) {
        const double gain = _mm256_cvtsd_f64(g);
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = times_gain(in[k], gain);
        }
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store_first(double *out, std::size_t n, vector v) {
        const double value = _mm256_cvtsd_f64(v);
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = value;
        }
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void clean_upper() { _mm256_zeroupper(); }
};

} // namespace
} // namespace tessolan

#include "vector_loops.h"

namespace tessolan {
namespace {

// Blocks of two or three: each 4-output chunk is a cross-lane permutation
// of four inputs (done on 32-bit halves, which AVX2 can permute freely).
TESSOLAN_KERNEL_TARGET void short_blocks(const double *input, double *output, std::size_t block_count,
                                         std::size_t block_length, double gain) {
    constexpr std::size_t lanes = avx2::lanes;
    const std::size_t count = block_count * block_length;
    __m256i halves[lanes];
    std::size_t next_phase[lanes];
    std::size_t inputs_passed[lanes];
    for (std::size_t r = 0; r < block_length; ++r) {
        alignas(32) int lane_halves[2 * lanes];
        for (std::size_t k = 0; k < lanes; ++k) {
            const auto source = static_cast<int>((r + k) / block_length);
            lane_halves[2 * k] = 2 * source;
            lane_halves[2 * k + 1] = 2 * source + 1;
        }
        halves[r] = _mm256_load_si256(reinterpret_cast<const __m256i *>(lane_halves));
        next_phase[r] = (r + lanes) % block_length;
        inputs_passed[r] = (r + lanes) / block_length;
    }
    const __m256d g = _mm256_set1_pd(gain);
    std::size_t e = 0;
    std::size_t b = 0;
    std::size_t r = 0;
    // Whole chunks while four inputs can be read without passing the last.
    for (; e + lanes <= count && b + lanes <= block_count; e += lanes) {
        const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(input + b), g);
        const __m256 v = _mm256_permutevar8x32_ps(_mm256_castpd_ps(x), halves[r]);
        _mm256_storeu_pd(output + e, _mm256_castps_pd(v));
        b += inputs_passed[r];
        r = next_phase[r];
    }
    for (; e < count; ++e) {
        output[e] = times_gain(input[e / block_length], gain);
    }
}

TESSOLAN_KERNEL_TARGET void block_fill(const double *input, double *output, std::size_t block_count,
                                       std::size_t block_length, double gain, bool) {
    const vector_loops::upper_state_guard<avx2> guard;
    if (block_length < avx2::lanes) {
        short_blocks(input, output, block_count, block_length, gain);
    } else {
        vector_loops::long_blocks<avx2>(input, output, block_count, block_length, gain);
    }
}

} // namespace

constinit const kernel_set avx2_kernels{"avx2", vector_loops::one_to_one<avx2>, vector_loops::fill<avx2>,
                                        block_fill};

} // namespace tessolan
