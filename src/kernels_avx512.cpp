// Mapping kernels for processors with AVX-512: eight doubles per register,
// masked loads and stores so that edges touch exactly the stated elements,
// and non-temporal stores for outputs larger than the caches. Overlapping
// arrays (other than one-to-one in place) fall back to the definitions.
#include "kernel_tuning.h"

#if defined(TESSOLAN_X86_KERNELS)

#include "array_overlap.h"
#include "kernel_sets.h"
#include "mapping_kernels.h"
#include "output_mapping.h"

#include <immintrin.h>

#include <cstdint>

#define TESSOLAN_AVX512 __attribute__((target("avx512f")))

namespace tessolan {
namespace {

constexpr std::size_t lanes = 8;

TESSOLAN_AVX512 inline __mmask8 first_lanes(std::size_t n) { return static_cast<__mmask8>((1U << n) - 1U); }

// Elements before p reaches a 64-byte boundary, the alignment streaming needs.
inline std::size_t elements_to_line(const double *p) {
    return ((64 - (reinterpret_cast<std::uintptr_t>(p) & 63)) & 63) / sizeof(double);
}

template <bool Stream> TESSOLAN_AVX512 inline void store_line(double *p, __m512d v) {
    if constexpr (Stream) {
        _mm512_stream_pd(p, v);
    } else {
        _mm512_storeu_pd(p, v);
    }
}

// --- one-to-one ------------------------------------------------------------

template <bool Stream>
TESSOLAN_AVX512 void multiply_lines(const double *input, double *output, std::size_t count, __m512d g) {
    std::size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        // All four loads before any store, so that in place stays exact.
        const __m512d a = _mm512_mul_pd(_mm512_loadu_pd(input + j), g);
        const __m512d b = _mm512_mul_pd(_mm512_loadu_pd(input + j + lanes), g);
        const __m512d c = _mm512_mul_pd(_mm512_loadu_pd(input + j + 2 * lanes), g);
        const __m512d d = _mm512_mul_pd(_mm512_loadu_pd(input + j + 3 * lanes), g);
        store_line<Stream>(output + j, a);
        store_line<Stream>(output + j + lanes, b);
        store_line<Stream>(output + j + 2 * lanes, c);
        store_line<Stream>(output + j + 3 * lanes, d);
    }
    for (; j + lanes <= count; j += lanes) {
        store_line<Stream>(output + j, _mm512_mul_pd(_mm512_loadu_pd(input + j), g));
    }
    if (j < count) {
        const __mmask8 m = first_lanes(count - j);
        _mm512_mask_storeu_pd(output + j, m, _mm512_mul_pd(_mm512_maskz_loadu_pd(m, input + j), g));
    }
}

TESSOLAN_AVX512 void one_to_one_with(const double *input, double *output, std::size_t count, double gain,
                                     bool stream) {
    if (input != output && arrays_overlap(input, count, output, count)) {
        one_to_one(input, output, count, gain);
        return;
    }
    const __m512d g = _mm512_set1_pd(gain);
    if (!element_aligned(output)) {
        multiply_lines<false>(input, output, count, g);
        return;
    }
    // A masked head brings the stores to whole cache lines.
    const std::size_t head = smaller(elements_to_line(output), count);
    if (head != 0) {
        const __mmask8 m = first_lanes(head);
        _mm512_mask_storeu_pd(output, m, _mm512_mul_pd(_mm512_maskz_loadu_pd(m, input), g));
    }
    if (stream) {
        multiply_lines<true>(input + head, output + head, count - head, g);
        _mm_sfence();
    } else {
        multiply_lines<false>(input + head, output + head, count - head, g);
    }
}

// --- broadcast -------------------------------------------------------------

template <bool Stream> TESSOLAN_AVX512 void fill_lines(double *output, std::size_t count, __m512d v) {
    std::size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        store_line<Stream>(output + j, v);
        store_line<Stream>(output + j + lanes, v);
        store_line<Stream>(output + j + 2 * lanes, v);
        store_line<Stream>(output + j + 3 * lanes, v);
    }
    for (; j + lanes <= count; j += lanes) {
        store_line<Stream>(output + j, v);
    }
    if (j < count) {
        _mm512_mask_storeu_pd(output + j, first_lanes(count - j), v);
    }
}

TESSOLAN_AVX512 void fill_with(double *output, std::size_t count, __m512d v, bool stream) {
    if (!element_aligned(output)) {
        fill_lines<false>(output, count, v);
        return;
    }
    // A masked head brings the stores to whole cache lines.
    const std::size_t head = smaller(elements_to_line(output), count);
    if (head != 0) {
        _mm512_mask_storeu_pd(output, first_lanes(head), v);
    }
    if (stream) {
        fill_lines<true>(output + head, count - head, v);
        _mm_sfence();
    } else {
        fill_lines<false>(output + head, count - head, v);
    }
}

TESSOLAN_AVX512 void broadcast_with(const double *input, double *output, std::size_t count, double gain,
                                    bool stream) {
    // The one input is read before anything is written, so overlap is harmless.
    const double value = input[0] * gain;
    fill_with(output, count, _mm512_set1_pd(value), stream);
}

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
    std::size_t before;     // elements between the first cache line's start and output[0]
    std::uintptr_t line_zero;
    std::size_t lines;      // cache lines the output touches
    std::size_t last_line_lanes;
    std::size_t back;       // inputs the window starts before its group's first
    alignas(64) long long index[max_windowed_length][lanes];
};

// Lane k of line j of a group holds input 8*group - back + index[j][k].
TESSOLAN_AVX512 void lay_out_window(window_layout &w, const double *output, std::size_t count,
                                    std::size_t block_length) {
    w.before = (reinterpret_cast<std::uintptr_t>(output) & 63) / sizeof(double);
    w.line_zero = reinterpret_cast<std::uintptr_t>(output) - w.before * sizeof(double);
    w.lines = (w.before + count + lanes - 1) / lanes;
    w.last_line_lanes = w.before + count - (w.lines - 1) * lanes;
    w.back = (w.before + block_length - 1) / block_length;
    // index(t) = (t + back*L - before) / L for t = 8j + k, counted up without dividing.
    const std::size_t start = w.back * block_length - w.before;
    long long quotient = 0;
    std::size_t until_next = block_length - start;
    for (std::size_t t = 0; t < block_length * lanes; ++t) {
        w.index[t / lanes][t % lanes] = quotient;
        if (--until_next == 0) {
            ++quotient;
            until_next = block_length;
        }
    }
}

TESSOLAN_AVX512 inline double *line_address(const window_layout &w, std::size_t line) {
    return reinterpret_cast<double *>(w.line_zero + line * lanes * sizeof(double));
}

// A group at an edge of the arrays: only inputs that exist are loaded, and
// only output elements are stored.
TESSOLAN_AVX512 void edge_group(const window_layout &w, const double *input, std::size_t block_count,
                                std::size_t block_length, __m512d g, std::size_t group) {
    std::uint32_t valid = 0;
    for (std::size_t i = 0; i < 2 * lanes; ++i) {
        // Input 8*group - back + i, tested without going below zero.
        if (group * lanes + i >= w.back && group * lanes + i - w.back < block_count) {
            valid |= 1U << i;
        }
    }
    const std::uintptr_t window =
        reinterpret_cast<std::uintptr_t>(input) + (group * lanes - w.back) * sizeof(double);
    const __m512d low = _mm512_mul_pd(
        _mm512_maskz_loadu_pd(static_cast<__mmask8>(valid & 0xFF), reinterpret_cast<const double *>(window)), g);
    const __m512d high = _mm512_mul_pd(
        _mm512_maskz_loadu_pd(static_cast<__mmask8>(valid >> 8),
                              reinterpret_cast<const double *>(window + lanes * sizeof(double))),
        g);
    for (std::size_t j = 0; j < block_length && group * block_length + j < w.lines; ++j) {
        const std::size_t line = group * block_length + j;
        __mmask8 store = static_cast<__mmask8>(0xFF);
        if (line == 0) {
            store = static_cast<__mmask8>(store & ~first_lanes(w.before));
        }
        if (line == w.lines - 1) {
            store = static_cast<__mmask8>(store & first_lanes(w.last_line_lanes));
        }
        const __m512i index = _mm512_load_si512(w.index[j]);
        _mm512_mask_storeu_pd(line_address(w, line), store, _mm512_permutex2var_pd(low, index, high));
    }
}

// FixedLength, when not 0, is block_length known at compile time, so that
// the lines of a group unroll and their permutations stay in registers.
template <bool Stream, std::size_t FixedLength>
TESSOLAN_AVX512 void windowed_blocks(const double *input, double *output, std::size_t block_count,
                                     std::size_t runtime_length, double gain) {
    const std::size_t block_length = FixedLength != 0 ? FixedLength : runtime_length;
    window_layout w;
    lay_out_window(w, output, block_count * block_length, block_length);
    const __m512d g = _mm512_set1_pd(gain);
    const std::size_t groups = (w.lines + block_length - 1) / block_length;

    // Groups from 1 on whose window lies inside the inputs and whose lines
    // are all whole lines of the output.
    const std::size_t by_inputs = block_count + w.back >= 2 * lanes ? (block_count + w.back - 2 * lanes) / lanes + 1 : 0;
    const std::size_t by_lines = (w.lines - 1) / block_length;
    const std::size_t inner_end = by_inputs < by_lines ? by_inputs : by_lines;

    edge_group(w, input, block_count, block_length, g, 0);
    std::size_t group = 1;
    for (; group < inner_end; ++group) {
        const double *const window = input + group * lanes - w.back;
        const __m512d low = _mm512_mul_pd(_mm512_loadu_pd(window), g);
        const __m512d high = _mm512_mul_pd(_mm512_loadu_pd(window + lanes), g);
        double *const lines = line_address(w, group * block_length);
        for (std::size_t j = 0; j < block_length; ++j) {
            const __m512i index = _mm512_load_si512(w.index[j]);
            store_line<Stream>(lines + j * lanes, _mm512_permutex2var_pd(low, index, high));
        }
    }
    for (; group < groups; ++group) {
        edge_group(w, input, block_count, block_length, g, group);
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

// Blocks of two, with output[0] on an even element of its cache line (as
// for any 16-byte aligned array): each line is four inputs, each twice.
struct pair_layout {
    const double *input;
    std::size_t block_count;
    std::size_t count;
    std::size_t before;     // elements between the first line's start and output[0]
    std::size_t half;       // inputs whose pairs would precede output[0] in that line
    std::uintptr_t line_zero;
    std::size_t lines;
};

TESSOLAN_AVX512 inline double *pair_line(const pair_layout &p, std::size_t m) {
    return reinterpret_cast<double *>(p.line_zero + m * lanes * sizeof(double));
}

// Each of the four low values twice. (The masked form, because the plain
// one trips GCC 12's uninitialised-value warning.)
TESSOLAN_AVX512 inline __m512d twice_each(__m512d x) {
    const __m512i twice = _mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0);
    return _mm512_mask_permutexvar_pd(x, static_cast<__mmask8>(0xFF), twice, x);
}

// Line m holds inputs 4m - half .. 4m - half + 3; at the edges only those
// that exist are read and only output elements written.
TESSOLAN_AVX512 void pair_edge_line(const pair_layout &p, std::size_t m, __m512d g) {
    std::uint32_t valid = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (4 * m + k >= p.half && 4 * m + k - p.half < p.block_count) {
            valid |= 1U << k;
        }
    }
    const auto from = reinterpret_cast<const double *>(reinterpret_cast<std::uintptr_t>(p.input) +
                                                       (4 * m - p.half) * sizeof(double));
    const __m512d x = _mm512_mul_pd(_mm512_maskz_loadu_pd(static_cast<__mmask8>(valid), from), g);
    __mmask8 store = static_cast<__mmask8>(0xFF);
    if (m == 0) {
        store = static_cast<__mmask8>(store & ~first_lanes(p.before));
    }
    if (m == p.lines - 1) {
        store = static_cast<__mmask8>(store & first_lanes(p.before + p.count - m * lanes));
    }
    _mm512_mask_storeu_pd(pair_line(p, m), store, twice_each(x));
}

template <bool Stream>
TESSOLAN_AVX512 void pair_blocks(const double *input, double *output, std::size_t block_count, double gain) {
    pair_layout p{};
    p.input = input;
    p.block_count = block_count;
    p.count = 2 * block_count;
    p.before = (reinterpret_cast<std::uintptr_t>(output) & 63) / sizeof(double);
    p.half = p.before / 2;
    p.line_zero = reinterpret_cast<std::uintptr_t>(output) - p.before * sizeof(double);
    p.lines = (p.before + p.count + lanes - 1) / lanes;
    const __m512d g = _mm512_set1_pd(gain);
    pair_edge_line(p, 0, g);
    // Whole lines: four inputs, each twice, in two half-line stores (on
    // this processor family, 256-bit permutations cost half of 512-bit ones).
    const __m256d g4 = _mm256_set1_pd(gain);
    std::size_t m = 1;
    for (; m + 2 < p.lines; m += 2) {
        const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(input + 4 * m - p.half), g4);
        const __m256d y = _mm256_mul_pd(_mm256_loadu_pd(input + 4 * m + 4 - p.half), g4);
        double *const line = pair_line(p, m);
        const __m256d a = _mm256_permute4x64_pd(x, 0x50);
        const __m256d b = _mm256_permute4x64_pd(x, 0xFA);
        const __m256d c = _mm256_permute4x64_pd(y, 0x50);
        const __m256d d = _mm256_permute4x64_pd(y, 0xFA);
        if constexpr (Stream) {
            _mm256_stream_pd(line, a);
            _mm256_stream_pd(line + 4, b);
            _mm256_stream_pd(line + 8, c);
            _mm256_stream_pd(line + 12, d);
        } else {
            _mm256_store_pd(line, a);
            _mm256_store_pd(line + 4, b);
            _mm256_store_pd(line + 8, c);
            _mm256_store_pd(line + 12, d);
        }
    }
    for (; m + 1 < p.lines; ++m) {
        const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(input + 4 * m - p.half), g4);
        double *const line = pair_line(p, m);
        const __m256d first = _mm256_permute4x64_pd(x, 0x50);  // 0 0 1 1
        const __m256d second = _mm256_permute4x64_pd(x, 0xFA); // 2 2 3 3
        if constexpr (Stream) {
            _mm256_stream_pd(line, first);
            _mm256_stream_pd(line + 4, second);
        } else {
            _mm256_store_pd(line, first);
            _mm256_store_pd(line + 4, second);
        }
    }
    if (m < p.lines) {
        pair_edge_line(p, m, g);
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

template <bool Stream>
TESSOLAN_AVX512 void windowed_blocks_any(const double *input, double *output, std::size_t block_count,
                                         std::size_t block_length, double gain) {
    switch (block_length) {
    case 2:
        if (((reinterpret_cast<std::uintptr_t>(output) / sizeof(double)) & 1) == 0) {
            pair_blocks<Stream>(input, output, block_count, gain);
        } else {
            windowed_blocks<Stream, 2>(input, output, block_count, block_length, gain);
        }
        return;
    case 3:
        windowed_blocks<Stream, 3>(input, output, block_count, block_length, gain);
        return;
    case 4:
        windowed_blocks<Stream, 4>(input, output, block_count, block_length, gain);
        return;
    case 8:
        windowed_blocks<Stream, 8>(input, output, block_count, block_length, gain);
        return;
    default:
        windowed_blocks<Stream, 0>(input, output, block_count, block_length, gain);
        return;
    }
}

// --- block fill, blocks of a register or longer -----------------------------

// Each block written with whole-register stores, the last one ending at
// the block's end (it may rewrite some of the block's own elements).
TESSOLAN_AVX512 void long_blocks(const double *input, double *output, std::size_t block_count,
                                 std::size_t block_length, double gain) {
    const std::size_t last = block_length - lanes;
    for (std::size_t i = 0; i < block_count; ++i) {
        const __m512d v = _mm512_set1_pd(input[i] * gain);
        double *const block = output + i * block_length;
        for (std::size_t k = 0; k < last; k += lanes) {
            _mm512_storeu_pd(block + k, v);
        }
        _mm512_storeu_pd(block + last, v);
    }
}

// Blocks of eight or more, written in whole, aligned cache lines. A line
// that holds the end of one block and the start of the next is stored once,
// as a blend of the two values; lines inside a block get its value; edges
// of the output are masked so nothing outside it is touched.
template <bool Stream>
TESSOLAN_AVX512 void long_blocks_aligned(const double *input, double *output, std::size_t block_count,
                                         std::size_t block_length, double gain) {
    // Element positions counted from the cache line that holds output[0].
    const std::size_t before = (reinterpret_cast<std::uintptr_t>(output) & 63) / sizeof(double);
    const std::uintptr_t line_zero = reinterpret_cast<std::uintptr_t>(output) - before * sizeof(double);
    const auto line_at = [line_zero](std::size_t position) {
        return reinterpret_cast<double *>(line_zero + position * sizeof(double));
    };
    __m512d carry = _mm512_setzero_pd(); // the previous block's value
    __mmask8 allowed = static_cast<__mmask8>(~first_lanes(before)); // first line: not before output[0]
    std::size_t start = before;
    for (std::size_t b = 0; b < block_count; ++b) {
        const __m512d value = _mm512_set1_pd(input[b] * gain);
        const std::size_t end = start + block_length;
        const std::size_t line = start & ~std::size_t{7};
        const __m512d first = _mm512_mask_blend_pd(first_lanes(start - line), value, carry);
        if (allowed == 0xFF) {
            store_line<Stream>(line_at(line), first);
        } else {
            _mm512_mask_storeu_pd(line_at(line), allowed, first);
            allowed = static_cast<__mmask8>(0xFF);
        }
        std::size_t next = line + lanes;
        for (; next + lanes <= end; next += lanes) {
            store_line<Stream>(line_at(next), value);
        }
        carry = value;
        start = end;
    }
    if ((start & 7) != 0) { // the last line, up to the output's end
        _mm512_mask_storeu_pd(line_at(start & ~std::size_t{7}), first_lanes(start & 7), carry);
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

// Blocks of a multiple of eight elements: every block starts at the same
// place within a cache line, so the line shared by two blocks is always
// the same blend of them, and the rest of each block is whole lines.
// FixedLines, when not 0, is the lines per block known at compile time.
template <bool Stream, std::size_t FixedLines>
TESSOLAN_AVX512 void line_multiple_blocks(const double *input, double *output, std::size_t block_count,
                                          std::size_t runtime_length, double gain) {
    const std::size_t block_length = FixedLines != 0 ? FixedLines * lanes : runtime_length;
    const std::size_t before = (reinterpret_cast<std::uintptr_t>(output) & 63) / sizeof(double);
    const std::size_t lines_per_block = block_length / lanes;
    if (before == 0) {
        for (std::size_t b = 0; b < block_count; ++b) {
            const __m512d value = _mm512_set1_pd(input[b] * gain);
            double *const block = output + b * block_length;
            for (std::size_t k = 0; k < lines_per_block; ++k) {
                store_line<Stream>(block + k * lanes, value);
            }
        }
    } else {
        // Lanes below `before` of a block's first line belong to the block before.
        const __mmask8 from_previous = first_lanes(before);
        const std::uintptr_t line_zero = reinterpret_cast<std::uintptr_t>(output) - before * sizeof(double);
        __m512d previous = _mm512_set1_pd(input[0] * gain);
        double *line = reinterpret_cast<double *>(line_zero);
        _mm512_mask_storeu_pd(line, static_cast<__mmask8>(~from_previous), previous);
        for (std::size_t k = 1; k < lines_per_block; ++k) {
            store_line<Stream>(line + k * lanes, previous);
        }
        std::size_t b = 1;
        if constexpr (FixedLines == 1) {
            // One line per block: two blocks a step, to keep the stores busy.
            const __m512d g = _mm512_set1_pd(gain);
            for (; b + 2 <= block_count; b += 2) {
                const __m512d first = _mm512_mul_pd(_mm512_set1_pd(input[b]), g);
                const __m512d second = _mm512_mul_pd(_mm512_set1_pd(input[b + 1]), g);
                store_line<Stream>(line + lanes, _mm512_mask_blend_pd(from_previous, first, previous));
                store_line<Stream>(line + 2 * lanes, _mm512_mask_blend_pd(from_previous, second, first));
                line += 2 * lanes;
                previous = second;
            }
        }
        for (; b < block_count; ++b) {
            line += block_length;
            const __m512d value = _mm512_set1_pd(input[b] * gain);
            store_line<Stream>(line, _mm512_mask_blend_pd(from_previous, value, previous));
            for (std::size_t k = 1; k < lines_per_block; ++k) {
                store_line<Stream>(line + k * lanes, value);
            }
            previous = value;
        }
        _mm512_mask_storeu_pd(line + block_length, from_previous, previous);
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

TESSOLAN_AVX512 void block_fill_with(const double *input, double *output, std::size_t block_count,
                                     std::size_t block_length, double gain, bool stream) {
    const std::size_t count = block_count * block_length;
    if (arrays_overlap(input, block_count, output, count)) {
        block_fill(input, output, block_count, block_length, gain);
    } else if (block_length == 1) {
        one_to_one_with(input, output, block_count, gain, stream);
    } else if (block_length % lanes == 0 && element_aligned(output)) {
        if (stream) {
            line_multiple_blocks<true, 0>(input, output, block_count, block_length, gain);
        } else if (block_length == lanes) {
            line_multiple_blocks<false, 1>(input, output, block_count, block_length, gain);
        } else {
            line_multiple_blocks<false, 0>(input, output, block_count, block_length, gain);
        }
    } else if (block_length <= max_windowed_length && element_aligned(output)) {
        if (stream) {
            windowed_blocks_any<true>(input, output, block_count, block_length, gain);
        } else {
            windowed_blocks_any<false>(input, output, block_count, block_length, gain);
        }
    } else if (block_length < lanes) {
        block_fill(input, output, block_count, block_length, gain);
    } else if (stream && element_aligned(output)) {
        long_blocks_aligned<true>(input, output, block_count, block_length, gain);
    } else if (element_aligned(output)) {
        long_blocks_aligned<false>(input, output, block_count, block_length, gain);
    } else {
        long_blocks(input, output, block_count, block_length, gain);
    }
}

} // namespace

constinit const mapping_kernels avx512_kernels =
    make_kernel_set<block_fill_with, broadcast_with, one_to_one_with, false>("avx512");
constinit const mapping_kernels avx512_streaming_kernels =
    make_kernel_set<block_fill_with, broadcast_with, one_to_one_with, true>("avx512_streaming");

} // namespace tessolan

#endif
