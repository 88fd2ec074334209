// SPDX-License-Identifier: MIT
// The AVX-512 set's block fill, chosen by block length and by where the
// output starts: the shared loops' period on the register grid for lengths
// up to 16 (on an AMD EPYC, Zen 4, 0.9-1.0 of the roofline 8 bytes off a
// line, where a line-grid window of two registers of inputs with a table
// of permutations made per call reached 0.75-0.95); beyond, strategies
// that write whole, aligned cache lines, so that no store splits a line
// and all can stream. Each is used where it measured faster
// (bench/kernel_roofline.cpp on an AMD EPYC, Zen 4, against the ceiling of
// 512-bit loads and stores). Included by avx512.cpp, so that every
// strategy is compiled for AVX-512 and has internal linkage. Streaming
// stores are ordered by the shared loops' block_fill when it returns.
#pragma once

#include "core/freestanding.h"
#include "kernels/avx512_traits.h"

#if TESSOLAN_X86_KERNELS

#include <immintrin.h>

#include <stddef.h>
#include <stdint.h>

namespace tessolan {
namespace {

constexpr size_t lanes = avx512::lanes;

// The output seen as whole cache lines: `before` elements of the first
// line precede output[0].
struct line_grid {
    size_t before;
    uintptr_t line_zero;

    explicit line_grid(const double *output)
        : before((reinterpret_cast<uintptr_t>(output) & 63) / sizeof(double)),
          line_zero(reinterpret_cast<uintptr_t>(output) - before * sizeof(double)) {}

    // Element `position` counted from the first line's start.
    double *at(size_t position) const {
        return reinterpret_cast<double *>(line_zero + position * sizeof(double));
    }
    double *line(size_t index) const { return at(index * lanes); }
};

// --- block fill, blocks of a register or longer -----------------------------

// Blocks of eight or more, written in whole, aligned cache lines, so that
// they can stream. A line that holds the end of one block and the start of
// the next is stored once, as a blend of the two values; lines inside a
// block get its value; edges of the output are masked so nothing outside
// it is touched. Used only when streaming, where it measured 1.1 to 1.2
// times as fast as the shared loops' overlapping unaligned stores (which
// cannot stream) at 4 Mi elements of blocks of 20 and 100; in the caches
// it was slower for blocks of 20 to 33 (0.75 to 0.9 times as fast) and
// mixed for 50 to 200 (0.9 to 1.2), so the shared loops write those.
template <bool Stream>
TESSOLAN_KERNEL_TARGET void long_blocks_aligned(const double *input, double *output, size_t block_count,
                                                size_t block_length) {
    const line_grid grid(output);
    __m512i carry = _mm512_setzero_si512(); // the previous block's value
    __mmask8 allowed = static_cast<__mmask8>(~first_lanes(grid.before)); // first line: not before output[0]
    size_t start = grid.before;
    for (size_t b = 0; b < block_count; ++b) {
        const __m512i value = avx512::broadcast(exact_product(load_bits(input + b)));
        const size_t end = start + block_length;
        const size_t line = start & ~size_t{7};
        const __m512i first = _mm512_mask_blend_epi64(first_lanes(start - line), value, carry);
        if (allowed == 0xFF) {
            vector_loops::put<avx512, Stream>(grid.at(line), first);
        } else {
            _mm512_mask_storeu_epi64(grid.at(line), allowed, first);
            allowed = static_cast<__mmask8>(0xFF);
        }
        size_t next = line + lanes;
        for (; next + lanes <= end; next += lanes) {
            vector_loops::put<avx512, Stream>(grid.at(next), value);
        }
        carry = value;
        start = end;
    }
    if ((start & 7) != 0) { // the last line, up to the output's end
        _mm512_mask_storeu_epi64(grid.at(start & ~size_t{7}), first_lanes(start & 7), carry);
    }
}

// Blocks of a multiple of eight elements: every block starts at the same
// place within a cache line, so the line shared by two blocks is always
// the same blend of them, and the rest of each block is whole lines. The
// products of eight inputs are formed at once and each broadcast from
// memory. On an AMD EPYC (Zen 4), with the output 8 bytes past a line,
// blocks of 64 in the caches reached 0.83-0.96 of the roofline against
// 0.69-0.72 for overlapping unaligned stores.
template <bool Stream>
[[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline void line_multiple_block(double *line, size_t lines,
                                                                              __m512i value, __m512i previous,
                                                                              __mmask8 from_previous) {
    vector_loops::put<avx512, Stream>(line, _mm512_mask_blend_epi64(from_previous, value, previous));
    for (size_t k = 1; k < lines; ++k) {
        vector_loops::put<avx512, Stream>(line + k * lanes, value);
    }
}

template <bool Stream>
TESSOLAN_KERNEL_TARGET void line_multiple_blocks(const double *input, double *output, size_t block_count,
                                                 size_t block_length) {
    const line_grid grid(output);
    const size_t lines = block_length / lanes;
    // Lanes below `before` of a block's first line belong to the block before.
    const __mmask8 from_previous = first_lanes(grid.before);
    double *const first_line = grid.line(0);
    __m512i previous = avx512::broadcast(exact_product(load_bits(input)));
    _mm512_mask_storeu_epi64(first_line, static_cast<__mmask8>(~from_previous), previous);
    for (size_t k = 1; k < lines; ++k) {
        vector_loops::put<avx512, Stream>(first_line + k * lanes, previous);
    }
    size_t b = 1;
    alignas(64) uint64_t products[lanes];
    for (; b + lanes <= block_count; b += lanes) {
        _mm512_store_si512(products, vector_loops::product<avx512>(avx512::load(input + b)));
#pragma GCC unroll 8
        for (size_t k = 0; k < lanes; ++k) {
            const __m512i value = avx512::broadcast(products[k]);
            line_multiple_block<Stream>(first_line + (b + k) * block_length, lines, value, previous, from_previous);
            previous = value;
        }
    }
    for (; b < block_count; ++b) {
        const __m512i value = avx512::broadcast(exact_product(load_bits(input + b)));
        line_multiple_block<Stream>(first_line + b * block_length, lines, value, previous, from_previous);
        previous = value;
    }
    if (grid.before != 0) {
        _mm512_mask_storeu_epi64(first_line + block_count * block_length, from_previous, previous);
    }
}

TESSOLAN_KERNEL_TARGET void avx512::block_fill(const double *input, double *output, size_t block_count,
                                               size_t block_length, bool stream) {
    const bool aligned = vector_loops::element_aligned(output);
    if (block_length <= vector_loops::period_lengths<avx512>) {
        vector_loops::grid_period_block_fill<avx512>(input, output, block_count, block_length, stream);
    } else if (aligned && block_length % lanes == 0) {
        if (stream) {
            line_multiple_blocks<true>(input, output, block_count, block_length);
        } else {
            line_multiple_blocks<false>(input, output, block_count, block_length);
        }
    } else if (aligned && stream) {
        long_blocks_aligned<true>(input, output, block_count, block_length);
    } else {
        vector_loops::long_blocks<avx512>(input, output, block_count, block_length);
    }
}

} // namespace
} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
