// Mapping kernels for processors with AVX2: four doubles per register,
// scalar edges so that exactly the stated elements are touched, and
// non-temporal stores for outputs larger than the caches. Overlapping
// arrays (other than one-to-one in place) fall back to the definitions.
#include "kernel_tuning.h"

#if defined(TESSOLAN_X86_KERNELS)

#include "array_overlap.h"
#include "kernel_sets.h"
#include "mapping_kernels.h"
#include "output_mapping.h"

#include <immintrin.h>

#include <cstdint>

#define TESSOLAN_AVX2 __attribute__((target("avx2")))

namespace tessolan {
namespace {

constexpr std::size_t lanes = 4;

// Elements before p reaches a 32-byte boundary, the alignment streaming needs.
inline std::size_t elements_to_alignment(const double *p) {
    return ((32 - (reinterpret_cast<std::uintptr_t>(p) & 31)) & 31) / sizeof(double);
}

template <bool Stream> TESSOLAN_AVX2 inline void store_vector(double *p, __m256d v) {
    if constexpr (Stream) {
        _mm256_stream_pd(p, v);
    } else {
        _mm256_storeu_pd(p, v);
    }
}

// --- one-to-one ------------------------------------------------------------

template <bool Stream>
TESSOLAN_AVX2 void multiply_vectors(const double *input, double *output, std::size_t count, double gain) {
    const __m256d g = _mm256_set1_pd(gain);
    std::size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        // All four loads before any store, so that in place stays exact.
        const __m256d a = _mm256_mul_pd(_mm256_loadu_pd(input + j), g);
        const __m256d b = _mm256_mul_pd(_mm256_loadu_pd(input + j + lanes), g);
        const __m256d c = _mm256_mul_pd(_mm256_loadu_pd(input + j + 2 * lanes), g);
        const __m256d d = _mm256_mul_pd(_mm256_loadu_pd(input + j + 3 * lanes), g);
        store_vector<Stream>(output + j, a);
        store_vector<Stream>(output + j + lanes, b);
        store_vector<Stream>(output + j + 2 * lanes, c);
        store_vector<Stream>(output + j + 3 * lanes, d);
    }
    for (; j + lanes <= count; j += lanes) {
        store_vector<Stream>(output + j, _mm256_mul_pd(_mm256_loadu_pd(input + j), g));
    }
    for (; j < count; ++j) {
        output[j] = input[j] * gain;
    }
}

TESSOLAN_AVX2 void one_to_one_with(const double *input, double *output, std::size_t count, double gain,
                                   bool stream) {
    if (input != output && arrays_overlap(input, count, output, count)) {
        one_to_one(input, output, count, gain);
    } else if (stream && element_aligned(output)) {
        const std::size_t head = smaller(elements_to_alignment(output), count);
        for (std::size_t j = 0; j < head; ++j) {
            output[j] = input[j] * gain;
        }
        multiply_vectors<true>(input + head, output + head, count - head, gain);
        _mm_sfence();
    } else {
        multiply_vectors<false>(input, output, count, gain);
    }
}

// --- broadcast -------------------------------------------------------------

template <bool Stream> TESSOLAN_AVX2 void fill_vectors(double *output, std::size_t count, double value) {
    const __m256d v = _mm256_set1_pd(value);
    std::size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        store_vector<Stream>(output + j, v);
        store_vector<Stream>(output + j + lanes, v);
        store_vector<Stream>(output + j + 2 * lanes, v);
        store_vector<Stream>(output + j + 3 * lanes, v);
    }
    for (; j + lanes <= count; j += lanes) {
        store_vector<Stream>(output + j, v);
    }
    for (; j < count; ++j) {
        output[j] = value;
    }
}

TESSOLAN_AVX2 void broadcast_with(const double *input, double *output, std::size_t count, double gain,
                                  bool stream) {
    // The one input is read before anything is written, so overlap is harmless.
    const double value = input[0] * gain;
    if (stream && element_aligned(output)) {
        const std::size_t head = smaller(elements_to_alignment(output), count);
        for (std::size_t j = 0; j < head; ++j) {
            output[j] = value;
        }
        fill_vectors<true>(output + head, count - head, value);
        _mm_sfence();
    } else {
        fill_vectors<false>(output, count, value);
    }
}

// --- block fill --------------------------------------------------------------

// Blocks of two or three: each 4-output chunk is a cross-lane permutation
// of four inputs (done on 32-bit halves, which AVX2 can permute freely).
TESSOLAN_AVX2 void short_blocks(const double *input, double *output, std::size_t block_count,
                                std::size_t block_length, double gain) {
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
        output[e] = input[e / block_length] * gain;
    }
}

// Blocks of four or more: whole-register stores, the last one ending at the
// block's end (it may rewrite some of the block's own elements).
TESSOLAN_AVX2 void long_blocks(const double *input, double *output, std::size_t block_count,
                               std::size_t block_length, double gain) {
    const std::size_t last = block_length - lanes;
    for (std::size_t i = 0; i < block_count; ++i) {
        const __m256d v = _mm256_set1_pd(input[i] * gain);
        double *const block = output + i * block_length;
        for (std::size_t k = 0; k < last; k += lanes) {
            _mm256_storeu_pd(block + k, v);
        }
        _mm256_storeu_pd(block + last, v);
    }
}

TESSOLAN_AVX2 void block_fill_with(const double *input, double *output, std::size_t block_count,
                                   std::size_t block_length, double gain, bool stream) {
    if (arrays_overlap(input, block_count, output, block_count * block_length)) {
        block_fill(input, output, block_count, block_length, gain);
    } else if (block_length == 1) {
        one_to_one_with(input, output, block_count, gain, stream);
    } else if (block_length < lanes) {
        short_blocks(input, output, block_count, block_length, gain);
    } else {
        long_blocks(input, output, block_count, block_length, gain);
    }
}

} // namespace

constinit const mapping_kernels avx2_kernels =
    make_kernel_set<block_fill_with, broadcast_with, one_to_one_with, false>("avx2");
constinit const mapping_kernels avx2_streaming_kernels =
    make_kernel_set<block_fill_with, broadcast_with, one_to_one_with, true>("avx2_streaming");

} // namespace tessolan

#endif
