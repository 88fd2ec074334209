// SPDX-License-Identifier: MIT
// The AVX-512 set's block fill, chosen by block length and by where the
// output starts: with the output on a cache line (or not even on an
// element), the shared loops' period for lengths up to 16; otherwise
// strategies that write whole, aligned cache lines, so that no store
// splits a line and all can stream. Each is used where it measured faster
// (bench/kernel_roofline.cpp on an AMD EPYC, Zen 4, against the ceiling of
// 512-bit loads and stores). Included by avx512.cpp, so that every
// strategy is compiled for AVX-512 and has internal linkage. Streaming
// stores are ordered by the shared loops' block_fill when it returns.
#pragma once

#include "kernels/avx512_traits.h"

#if TESSOLAN_X86_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tessolan {
namespace {

constexpr std::size_t lanes = avx512::lanes;

// The output seen as whole cache lines: `before` elements of the first
// line precede output[0].
struct line_grid {
    std::size_t before;
    std::uintptr_t line_zero;

    explicit line_grid(const double *output)
        : before((reinterpret_cast<std::uintptr_t>(output) & 63) / sizeof(double)),
          line_zero(reinterpret_cast<std::uintptr_t>(output) - before * sizeof(double)) {}

    // Element `position` counted from the first line's start.
    double *at(std::size_t position) const {
        return reinterpret_cast<double *>(line_zero + position * sizeof(double));
    }
    double *line(std::size_t index) const { return at(index * lanes); }
};

// --- block fill, short blocks: permutations of a window of inputs ----------

// Blocks of 2 to 16 elements, written in whole, aligned cache lines. Eight
// inputs fill exactly block_length lines, and the pattern in which those
// lines take their inputs is the same for every group of eight: so each
// line is one two-register permutation of a window of sixteen inputs
// starting a few before the group's, chosen by a table built once per call.
// Groups at the edges use masked loads and stores, so that no element
// outside the arrays is touched.
//
// Measured against the shared loops' block fill (one element at a time
// below eight, overlapping whole-register stores from eight on), on
// outputs of 4 Ki to 4 Mi elements: 3.6 to 5.9 times as fast for lengths
// 2 to 5 in the caches and 1.5 to 3.6 times beyond them; 1.6 to 1.8 times
// for length 12 in the caches and 1.2 to 1.3 beyond. (Compile-time
// lengths 2, 3 and 4, and a strategy of its own for blocks of two,
// measured no faster than this, within 5%, and went.)
constexpr std::size_t max_windowed_length = 16;

struct window_layout {
    line_grid grid;
    std::size_t lines; // cache lines the output touches
    std::size_t last_line_lanes;
    std::size_t back; // inputs the window starts before its group's first
    alignas(64) long long index[max_windowed_length][lanes]; // rows 0 .. block_length-1

    // Lane k of line j of a group holds input 8*group - back + index[j][k].
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET window_layout(const double *output, std::size_t count,
                                                                std::size_t block_length)
        : grid(output), lines((grid.before + count + lanes - 1) / lanes),
          last_line_lanes(grid.before + count - (lines - 1) * lanes),
          back((grid.before + block_length - 1) / block_length) {
        // index[j][k] = (8j + k + start) / L, with the division done as a
        // multiplication by ceil(2^16 / L) and a shift, exact for the
        // numerators here (below 256). Each row is written whole, so that
        // the loads that read it back are served from the stores at once.
        const auto start = static_cast<int>(back * block_length - grid.before);
        const auto reciprocal = static_cast<int>((65536 + block_length - 1) / block_length);
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        for (std::size_t j = 0; j < block_length; ++j) {
            const __m256i numerator = _mm256_add_epi32(lane, _mm256_set1_epi32(8 * static_cast<int>(j) + start));
            const __m256i quotient = _mm256_srli_epi32(_mm256_mullo_epi32(numerator, _mm256_set1_epi32(reciprocal)), 16);
            // (The masked widening, because the plain one trips GCC 12's
            // uninitialised-value warning.)
            _mm512_store_si512(index[j], _mm512_maskz_cvtepu32_epi64(0xFF, quotient));
        }
    }
};

// A group at an edge of the arrays: only inputs that exist are loaded, and
// only output elements are stored.
[[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline void edge_group(const window_layout &w, const double *input, std::size_t block_count,
                                       std::size_t block_length, std::size_t group) {
    // Window element i is input 8*group - back + i: it exists for i from
    // back - 8*group up to, not including, block_count + back - 8*group.
    const auto first = static_cast<std::ptrdiff_t>(w.back) - static_cast<std::ptrdiff_t>(group * lanes);
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(block_count) + first;
    const auto clamp = [](std::ptrdiff_t i) { return static_cast<unsigned>(std::clamp<std::ptrdiff_t>(i, 0, 2 * lanes)); };
    const std::uint32_t valid = ((1U << clamp(end)) - 1U) & ~((1U << clamp(first)) - 1U);
    const std::uintptr_t window =
        reinterpret_cast<std::uintptr_t>(input) + (group * lanes - w.back) * sizeof(double);
    const __m512i low = vector_loops::product<avx512>(
        _mm512_maskz_loadu_epi64(static_cast<__mmask8>(valid & 0xFF), reinterpret_cast<const double *>(window)));
    const __m512i high = vector_loops::product<avx512>(_mm512_maskz_loadu_epi64(
        static_cast<__mmask8>(valid >> 8), reinterpret_cast<const double *>(window + lanes * sizeof(double))));
    for (std::size_t j = 0; j < block_length && group * block_length + j < w.lines; ++j) {
        const std::size_t line = group * block_length + j;
        __mmask8 store = static_cast<__mmask8>(0xFF);
        if (line == 0) {
            store = static_cast<__mmask8>(store & ~first_lanes(w.grid.before));
        }
        if (line == w.lines - 1) {
            store = static_cast<__mmask8>(store & first_lanes(w.last_line_lanes));
        }
        const __m512i index = _mm512_load_si512(w.index[j]);
        _mm512_mask_storeu_epi64(w.grid.line(line), store, _mm512_permutex2var_epi64(low, index, high));
    }
}

// With the length known when compiling, the inner groups keep every row of
// the table in a register and store their lines unrolled.
template <std::size_t Length, bool Stream>
TESSOLAN_KERNEL_TARGET void windowed_blocks(const double *input, double *output, std::size_t block_count) {
    const window_layout w(output, block_count * Length, Length);
    const std::size_t groups = (w.lines + Length - 1) / Length;

    // Groups from 1 on whose window lies inside the inputs and whose lines
    // are all whole lines of the output.
    const std::size_t by_inputs = block_count + w.back >= 2 * lanes ? (block_count + w.back - 2 * lanes) / lanes + 1 : 0;
    const std::size_t by_lines = (w.lines - 1) / Length;
    const std::size_t inner_end = std::min(by_inputs, by_lines);

    edge_group(w, input, block_count, Length, 0);
    std::size_t group = 1;
    if (group < inner_end) {
        __m512i index[Length];
#pragma GCC unroll 16
        for (std::size_t j = 0; j < Length; ++j) {
            index[j] = _mm512_load_si512(w.index[j]);
        }
        // A group's window is the previous group's upper half and eight
        // inputs more: each input is loaded and its product formed once.
        __m512i low = vector_loops::product<avx512>(avx512::load(input + group * lanes - w.back));
        for (; group < inner_end; ++group) {
            const __m512i high = vector_loops::product<avx512>(avx512::load(input + (group + 1) * lanes - w.back));
            double *const lines = w.grid.line(group * Length);
#pragma GCC unroll 16
            for (std::size_t j = 0; j < Length; ++j) {
                vector_loops::put<avx512, Stream>(lines + j * lanes, _mm512_permutex2var_epi64(low, index[j], high));
            }
            low = high;
        }
    }
    for (; group < groups; ++group) {
        edge_group(w, input, block_count, Length, group);
    }
}

using windowed_writer = void (*)(const double *input, double *output, std::size_t block_count);

template <bool Stream, std::size_t... Length>
constexpr std::array<windowed_writer, sizeof...(Length)> windowed_writers(std::index_sequence<Length...>) {
    return {(Length < 2 ? nullptr : &windowed_blocks<(Length < 2 ? 2 : Length), Stream>)...};
}

// Indexed by block length, 0 .. max_windowed_length.
template <bool Stream>
constexpr auto windowed_table = windowed_writers<Stream>(std::make_index_sequence<max_windowed_length + 1>{});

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
TESSOLAN_KERNEL_TARGET void long_blocks_aligned(const double *input, double *output, std::size_t block_count,
                                                std::size_t block_length) {
    const line_grid grid(output);
    __m512i carry = _mm512_setzero_si512(); // the previous block's value
    __mmask8 allowed = static_cast<__mmask8>(~first_lanes(grid.before)); // first line: not before output[0]
    std::size_t start = grid.before;
    for (std::size_t b = 0; b < block_count; ++b) {
        const __m512i value = avx512::broadcast(exact_product(load_bits(input + b)));
        const std::size_t end = start + block_length;
        const std::size_t line = start & ~std::size_t{7};
        const __m512i first = _mm512_mask_blend_epi64(first_lanes(start - line), value, carry);
        if (allowed == 0xFF) {
            vector_loops::put<avx512, Stream>(grid.at(line), first);
        } else {
            _mm512_mask_storeu_epi64(grid.at(line), allowed, first);
            allowed = static_cast<__mmask8>(0xFF);
        }
        std::size_t next = line + lanes;
        for (; next + lanes <= end; next += lanes) {
            vector_loops::put<avx512, Stream>(grid.at(next), value);
        }
        carry = value;
        start = end;
    }
    if ((start & 7) != 0) { // the last line, up to the output's end
        _mm512_mask_storeu_epi64(grid.at(start & ~std::size_t{7}), first_lanes(start & 7), carry);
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
[[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline void line_multiple_block(double *line, std::size_t lines,
                                                                              __m512i value, __m512i previous,
                                                                              __mmask8 from_previous) {
    vector_loops::put<avx512, Stream>(line, _mm512_mask_blend_epi64(from_previous, value, previous));
    for (std::size_t k = 1; k < lines; ++k) {
        vector_loops::put<avx512, Stream>(line + k * lanes, value);
    }
}

template <bool Stream>
TESSOLAN_KERNEL_TARGET void line_multiple_blocks(const double *input, double *output, std::size_t block_count,
                                                 std::size_t block_length) {
    const line_grid grid(output);
    const std::size_t lines = block_length / lanes;
    // Lanes below `before` of a block's first line belong to the block before.
    const __mmask8 from_previous = first_lanes(grid.before);
    double *const first_line = grid.line(0);
    __m512i previous = avx512::broadcast(exact_product(load_bits(input)));
    _mm512_mask_storeu_epi64(first_line, static_cast<__mmask8>(~from_previous), previous);
    for (std::size_t k = 1; k < lines; ++k) {
        vector_loops::put<avx512, Stream>(first_line + k * lanes, previous);
    }
    std::size_t b = 1;
    alignas(64) std::uint64_t products[lanes];
    for (; b + lanes <= block_count; b += lanes) {
        _mm512_store_si512(products, vector_loops::product<avx512>(avx512::load(input + b)));
#pragma GCC unroll 8
        for (std::size_t k = 0; k < lanes; ++k) {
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

TESSOLAN_KERNEL_TARGET void avx512::block_fill(const double *input, double *output, std::size_t block_count,
                                               std::size_t block_length, bool stream) {
    const bool on_grid = vector_loops::register_aligned<avx512>(output);
    const bool aligned = vector_loops::element_aligned(output);
    if ((on_grid || !aligned) && block_length <= vector_loops::period_lengths<avx512>) {
        vector_loops::period_block_fill<avx512>(input, output, block_count, block_length, stream);
    } else if (aligned && block_length <= max_windowed_length) {
        (stream ? windowed_table<true> : windowed_table<false>)[block_length](input, output, block_count);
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
