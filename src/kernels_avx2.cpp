// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX2: four elements per register, edges
// written one element at a time, and block fill of two or three through
// cross-lane permutations.
#include "exact_product.h"
#include "kernel_table.h"

#include <immintrin.h>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("avx2")))

namespace tessolan {
namespace {

struct avx2 {
    using vector = __m256i;
    static constexpr std::size_t lanes = 4;
    static constexpr bool aligns_head = false;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector broadcast(std::uint64_t bits) {
        return _mm256_set1_epi64x(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) {
        _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v);
    }
    // exact_product lane by lane: a NaN's magnitude is above infinity's
    // (both non-negative, so the signed comparison serves).
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector product(vector v) {
        using namespace product_bits;
        const __m256i nan = _mm256_cmpgt_epi64(_mm256_and_si256(v, broadcast(magnitude)),
                                               broadcast(infinity));
        return _mm256_or_si256(v, _mm256_and_si256(nan, broadcast(quiet_bit)));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void clean_upper() { _mm256_zeroupper(); }
    // Defined below, over the shared loops.
    TESSOLAN_KERNEL_TARGET static void block_fill(const double *input, double *output, std::size_t block_count,
                                                  std::size_t block_length, bool stream);
};

} // namespace
} // namespace tessolan

#include "vector_loops.h"

namespace tessolan {
namespace {

// Blocks of two or three: each 4-output chunk is a cross-lane permutation
// of four inputs (done on 32-bit halves, which AVX2 can permute freely).
TESSOLAN_KERNEL_TARGET void short_blocks(const double *input, double *output, std::size_t block_count,
                                         std::size_t block_length) {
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
    std::size_t e = 0;
    std::size_t b = 0;
    std::size_t r = 0;
    // Whole chunks while four inputs can be read without passing the last.
    for (; e + lanes <= count && b + lanes <= block_count; e += lanes) {
        const __m256i x = avx2::product(avx2::load(input + b));
        avx2::store(output + e, _mm256_permutevar8x32_epi32(x, halves[r]));
        b += inputs_passed[r];
        r = next_phase[r];
    }
    for (; e < count; ++e) {
        store_bits(output + e, exact_product(load_bits(input + e / block_length)));
    }
}

TESSOLAN_KERNEL_TARGET void avx2::block_fill(const double *input, double *output, std::size_t block_count,
                                             std::size_t block_length, bool) {
    if (block_length < lanes) {
        short_blocks(input, output, block_count, block_length);
    } else {
        vector_loops::long_blocks<avx2>(input, output, block_count, block_length);
    }
}

} // namespace

constinit const kernel_set avx2_kernels = vector_loops::kernels_of<avx2>("avx2");

} // namespace tessolan
