// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX-512: eight doubles per register, one
// register per cache line, masked loads and stores at the edges so that
// exactly the stated elements are touched, and block fill in whole,
// aligned cache lines.
#include "exact_product.h"
#include "kernel_table.h"

#include <immintrin.h>

#include <cstdint>

#define TESSOLAN_KERNEL_TARGET __attribute__((target("avx512f")))

namespace tessolan {
namespace {

[[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline __mmask8 first_lanes(std::size_t n) {
    return static_cast<__mmask8>((1U << n) - 1U);
}

struct avx512 {
    using vector = __m512i;
    static constexpr std::size_t lanes = 8;
    // Stores that split cache lines cost more than a masked head.
    static constexpr bool aligns_head = true;
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector broadcast(std::uint64_t bits) {
        return _mm512_set1_epi64(static_cast<long long>(bits));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector load(const double *p) { return _mm512_loadu_si512(p); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store(double *p, vector v) { _mm512_storeu_si512(p, v); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void stream(double *p, vector v) {
        _mm512_stream_si512(reinterpret_cast<__m512i *>(p), v);
    }
    // exact_product lane by lane: the lanes whose magnitude is above
    // infinity's, as a mask, get the quiet bit (three instructions).
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector product(vector v) {
        using namespace product_bits;
        const __mmask8 nan = _mm512_cmpgt_epu64_mask(_mm512_and_si512(v, broadcast(magnitude)), broadcast(infinity));
        return _mm512_mask_or_epi64(v, nan, v, broadcast(quiet_bit));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void product_first(const double *in, double *out,
                                                                            std::size_t n) {
        const __mmask8 m = first_lanes(n);
        _mm512_mask_storeu_epi64(out, m, product(_mm512_maskz_loadu_epi64(m, in)));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store_first(double *out, std::size_t n, vector v) {
        _mm512_mask_storeu_epi64(out, first_lanes(n), v);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void finish_streaming() { _mm_sfence(); }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void clean_upper() { _mm256_zeroupper(); }
    // Defined below: cache-line strategies by block length.
    TESSOLAN_KERNEL_TARGET static void block_fill(const double *input, double *output, std::size_t block_count,
                                                  std::size_t block_length, bool stream);
};

} // namespace
} // namespace tessolan

#include "vector_loops.h"

namespace tessolan {
namespace {

constexpr std::size_t lanes = avx512::lanes;

template <bool Stream> TESSOLAN_VECTOR_HELPER void store_line(double *p, __m512i v) {
    vector_loops::put<avx512, Stream>(p, v);
}

template <bool Stream> TESSOLAN_VECTOR_HELPER void finish() {
    if constexpr (Stream) {
        _mm_sfence();
    }
}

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
constexpr std::size_t max_windowed_length = 16;

struct window_layout {
    line_grid grid;
    std::size_t lines; // cache lines the output touches
    std::size_t last_line_lanes;
    std::size_t back; // inputs the window starts before its group's first
    alignas(64) long long index[max_windowed_length][lanes]; // rows 0 .. block_length-1

    // Lane k of line j of a group holds input 8*group - back + index[j][k].
    TESSOLAN_KERNEL_TARGET window_layout(const double *output, std::size_t count, std::size_t block_length)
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
TESSOLAN_KERNEL_TARGET void edge_group(const window_layout &w, const double *input, std::size_t block_count,
                                       std::size_t block_length, std::size_t group) {
    // Window element i is input 8*group - back + i: it exists for i from
    // back - 8*group up to, not including, block_count + back - 8*group.
    const auto first = static_cast<std::ptrdiff_t>(w.back) - static_cast<std::ptrdiff_t>(group * lanes);
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(block_count) + first;
    const auto clamp = [](std::ptrdiff_t i) { return static_cast<unsigned>(std::clamp<std::ptrdiff_t>(i, 0, 2 * lanes)); };
    const std::uint32_t valid = ((1U << clamp(end)) - 1U) & ~((1U << clamp(first)) - 1U);
    const std::uintptr_t window =
        reinterpret_cast<std::uintptr_t>(input) + (group * lanes - w.back) * sizeof(double);
    const __m512i low = avx512::product(
        _mm512_maskz_loadu_epi64(static_cast<__mmask8>(valid & 0xFF), reinterpret_cast<const double *>(window)));
    const __m512i high = avx512::product(_mm512_maskz_loadu_epi64(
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

// FixedLength, when not 0, is block_length known at compile time, so that
// the lines of a group unroll and their permutations stay in registers.
template <bool Stream, std::size_t FixedLength>
TESSOLAN_KERNEL_TARGET void windowed_blocks(const double *input, double *output, std::size_t block_count,
                                            std::size_t runtime_length) {
    const std::size_t block_length = FixedLength != 0 ? FixedLength : runtime_length;
    const window_layout w(output, block_count * block_length, block_length);
    const std::size_t groups = (w.lines + block_length - 1) / block_length;

    // Groups from 1 on whose window lies inside the inputs and whose lines
    // are all whole lines of the output.
    const std::size_t by_inputs = block_count + w.back >= 2 * lanes ? (block_count + w.back - 2 * lanes) / lanes + 1 : 0;
    const std::size_t by_lines = (w.lines - 1) / block_length;
    const std::size_t inner_end = std::min(by_inputs, by_lines);

    edge_group(w, input, block_count, block_length, 0);
    std::size_t group = 1;
    if (group < inner_end) {
        // A group's window is the previous group's upper half and eight
        // inputs more: each input is loaded and multiplied once.
        __m512i low = avx512::product(avx512::load(input + group * lanes - w.back));
        for (; group < inner_end; ++group) {
            const __m512i high = avx512::product(avx512::load(input + (group + 1) * lanes - w.back));
            double *const lines = w.grid.line(group * block_length);
            for (std::size_t j = 0; j < block_length; ++j) {
                const __m512i index = _mm512_load_si512(w.index[j]);
                store_line<Stream>(lines + j * lanes, _mm512_permutex2var_epi64(low, index, high));
            }
            low = high;
        }
    }
    for (; group < groups; ++group) {
        edge_group(w, input, block_count, block_length, group);
    }
    finish<Stream>();
}

// Blocks of two, with output[0] on an even element of its cache line (as
// for any 16-byte aligned array): each line is four inputs, each twice.
struct pair_layout {
    line_grid grid;
    std::size_t half; // inputs whose pairs would precede output[0] in the first line
    std::size_t lines;

    pair_layout(const double *output, std::size_t count)
        : grid(output), half(grid.before / 2), lines((grid.before + count + lanes - 1) / lanes) {}
};

// Each of the four low values twice. (The masked form, because the plain
// one trips GCC 12's uninitialised-value warning.)
TESSOLAN_VECTOR_HELPER __m512i twice_each(__m512i x) {
    const __m512i twice = _mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0);
    return _mm512_mask_permutexvar_epi64(x, static_cast<__mmask8>(0xFF), twice, x);
}

// Line m holds inputs 4m - half .. 4m - half + 3; at the edges only those
// that exist are read and only output elements written.
TESSOLAN_KERNEL_TARGET void pair_edge_line(const pair_layout &p, const double *input, std::size_t block_count,
                                           std::size_t m) {
    std::uint32_t valid = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (4 * m + k >= p.half && 4 * m + k - p.half < block_count) {
            valid |= 1U << k;
        }
    }
    const auto from = reinterpret_cast<const double *>(reinterpret_cast<std::uintptr_t>(input) +
                                                       (4 * m - p.half) * sizeof(double));
    const __m512i x = avx512::product(_mm512_maskz_loadu_epi64(static_cast<__mmask8>(valid), from));
    __mmask8 store = static_cast<__mmask8>(0xFF);
    if (m == 0) {
        store = static_cast<__mmask8>(store & ~first_lanes(p.grid.before));
    }
    if (m == p.lines - 1) {
        store = static_cast<__mmask8>(store & first_lanes(p.grid.before + 2 * block_count - m * lanes));
    }
    _mm512_mask_storeu_epi64(p.grid.line(m), store, twice_each(x));
}

template <bool Stream> TESSOLAN_VECTOR_HELPER void store_half_line(double *p, __m256i v) {
    if constexpr (Stream) {
        _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v);
    } else {
        _mm256_store_si256(reinterpret_cast<__m256i *>(p), v);
    }
}

// exact_product of four elements (AVX2's compare: both sides non-negative).
TESSOLAN_VECTOR_HELPER __m256i half_line_product(const double *p) {
    using namespace product_bits;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i nan = _mm256_cmpgt_epi64(_mm256_and_si256(v, _mm256_set1_epi64x(static_cast<long long>(magnitude))),
                                           _mm256_set1_epi64x(static_cast<long long>(infinity)));
    return _mm256_or_si256(v, _mm256_and_si256(nan, _mm256_set1_epi64x(static_cast<long long>(quiet_bit))));
}

template <bool Stream>
TESSOLAN_KERNEL_TARGET void pair_blocks(const double *input, double *output, std::size_t block_count) {
    const pair_layout p(output, 2 * block_count);
    pair_edge_line(p, input, block_count, 0);
    // Whole lines: four inputs, each twice, in two half-line stores (on
    // this processor family, 256-bit permutations cost half of 512-bit ones).
    std::size_t m = 1;
    for (; m + 2 < p.lines; m += 2) {
        const __m256i x = half_line_product(input + 4 * m - p.half);
        const __m256i y = half_line_product(input + 4 * m + 4 - p.half);
        double *const line = p.grid.line(m);
        store_half_line<Stream>(line, _mm256_permute4x64_epi64(x, 0x50));
        store_half_line<Stream>(line + 4, _mm256_permute4x64_epi64(x, 0xFA));
        store_half_line<Stream>(line + 8, _mm256_permute4x64_epi64(y, 0x50));
        store_half_line<Stream>(line + 12, _mm256_permute4x64_epi64(y, 0xFA));
    }
    for (; m + 1 < p.lines; ++m) {
        const __m256i x = half_line_product(input + 4 * m - p.half);
        double *const line = p.grid.line(m);
        store_half_line<Stream>(line, _mm256_permute4x64_epi64(x, 0x50));     // 0 0 1 1
        store_half_line<Stream>(line + 4, _mm256_permute4x64_epi64(x, 0xFA)); // 2 2 3 3
    }
    if (m < p.lines) {
        pair_edge_line(p, input, block_count, m);
    }
    finish<Stream>();
}

template <bool Stream>
TESSOLAN_KERNEL_TARGET void windowed_blocks_any(const double *input, double *output, std::size_t block_count,
                                                std::size_t block_length) {
    switch (block_length) {
    case 2:
        if (((reinterpret_cast<std::uintptr_t>(output) / sizeof(double)) & 1) == 0) {
            pair_blocks<Stream>(input, output, block_count);
        } else {
            windowed_blocks<Stream, 2>(input, output, block_count, block_length);
        }
        return;
    case 3:
        windowed_blocks<Stream, 3>(input, output, block_count, block_length);
        return;
    case 4:
        windowed_blocks<Stream, 4>(input, output, block_count, block_length);
        return;
    case 8:
        windowed_blocks<Stream, 8>(input, output, block_count, block_length);
        return;
    default:
        windowed_blocks<Stream, 0>(input, output, block_count, block_length);
        return;
    }
}

// --- block fill, blocks of a register or longer -----------------------------

// Blocks of eight or more, written in whole, aligned cache lines. A line
// that holds the end of one block and the start of the next is stored once,
// as a blend of the two values; lines inside a block get its value; edges
// of the output are masked so nothing outside it is touched.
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
            store_line<Stream>(grid.at(line), first);
        } else {
            _mm512_mask_storeu_epi64(grid.at(line), allowed, first);
            allowed = static_cast<__mmask8>(0xFF);
        }
        std::size_t next = line + lanes;
        for (; next + lanes <= end; next += lanes) {
            store_line<Stream>(grid.at(next), value);
        }
        carry = value;
        start = end;
    }
    if ((start & 7) != 0) { // the last line, up to the output's end
        _mm512_mask_storeu_epi64(grid.at(start & ~std::size_t{7}), first_lanes(start & 7), carry);
    }
    finish<Stream>();
}

// Blocks of a multiple of eight elements: every block starts at the same
// place within a cache line, so the line shared by two blocks is always
// the same blend of them, and the rest of each block is whole lines.
// FixedLines, when not 0, is the lines per block known at compile time.
template <bool Stream, std::size_t FixedLines>
TESSOLAN_KERNEL_TARGET void line_multiple_blocks(const double *input, double *output, std::size_t block_count,
                                                 std::size_t runtime_length) {
    const std::size_t block_length = FixedLines != 0 ? FixedLines * lanes : runtime_length;
    const line_grid grid(output);
    const std::size_t lines_per_block = block_length / lanes;
    if (grid.before == 0) {
        for (std::size_t b = 0; b < block_count; ++b) {
            const __m512i value = avx512::broadcast(exact_product(load_bits(input + b)));
            double *const block = output + b * block_length;
            for (std::size_t k = 0; k < lines_per_block; ++k) {
                store_line<Stream>(block + k * lanes, value);
            }
        }
    } else {
        // Lanes below `before` of a block's first line belong to the block before.
        const __mmask8 from_previous = first_lanes(grid.before);
        __m512i previous = avx512::broadcast(exact_product(load_bits(input)));
        double *line = grid.line(0);
        _mm512_mask_storeu_epi64(line, static_cast<__mmask8>(~from_previous), previous);
        for (std::size_t k = 1; k < lines_per_block; ++k) {
            store_line<Stream>(line + k * lanes, previous);
        }
        std::size_t b = 1;
        if constexpr (FixedLines == 1) {
            // One line per block: two blocks a step, to keep the stores busy.
            for (; b + 2 <= block_count; b += 2) {
                const __m512i first = avx512::broadcast(exact_product(load_bits(input + b)));
                const __m512i second = avx512::broadcast(exact_product(load_bits(input + b + 1)));
                store_line<Stream>(line + lanes, _mm512_mask_blend_epi64(from_previous, first, previous));
                store_line<Stream>(line + 2 * lanes, _mm512_mask_blend_epi64(from_previous, second, first));
                line += 2 * lanes;
                previous = second;
            }
        }
        for (; b < block_count; ++b) {
            line += block_length;
            const __m512i value = avx512::broadcast(exact_product(load_bits(input + b)));
            store_line<Stream>(line, _mm512_mask_blend_epi64(from_previous, value, previous));
            for (std::size_t k = 1; k < lines_per_block; ++k) {
                store_line<Stream>(line + k * lanes, value);
            }
            previous = value;
        }
        _mm512_mask_storeu_epi64(line + block_length, from_previous, previous);
    }
    finish<Stream>();
}

TESSOLAN_KERNEL_TARGET void avx512::block_fill(const double *input, double *output, std::size_t block_count,
                                               std::size_t block_length, bool stream) {
    if (!vector_loops::element_aligned(output)) {
        if (block_length < lanes) {
            tessolan::block_fill(input, output, block_count, block_length);
        } else {
            vector_loops::long_blocks<avx512>(input, output, block_count, block_length);
        }
    } else if (block_length % lanes == 0) {
        if (stream) {
            line_multiple_blocks<true, 0>(input, output, block_count, block_length);
        } else if (block_length == lanes) {
            line_multiple_blocks<false, 1>(input, output, block_count, block_length);
        } else {
            line_multiple_blocks<false, 0>(input, output, block_count, block_length);
        }
    } else if (block_length <= max_windowed_length) {
        if (stream) {
            windowed_blocks_any<true>(input, output, block_count, block_length);
        } else {
            windowed_blocks_any<false>(input, output, block_count, block_length);
        }
    } else if (stream) {
        long_blocks_aligned<true>(input, output, block_count, block_length);
    } else {
        long_blocks_aligned<false>(input, output, block_count, block_length);
    }
}

} // namespace

constinit const kernel_set avx512_kernels = vector_loops::kernels_of<avx512>("avx512");

} // namespace tessolan
