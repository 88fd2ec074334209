// SPDX-License-Identifier: MIT
// Kernels for 64-bit ARM with NEON (always present there): two doubles per
// register, edges one element at a time. There is no non-temporal store
// worth the name, so streaming is ignored.
#include "gain_product.h"
#include "kernel_table.h"

#include <arm_neon.h>

#define TESSOLAN_KERNEL_TARGET

namespace tessolan {
namespace {

struct neon {
    using vector = float64x2_t;
    static constexpr std::size_t lanes = 2;
    static constexpr bool aligns_head = false;
    [[gnu::always_inline]] static vector broadcast(double x) { return vdupq_n_f64(x); }
    [[gnu::always_inline]] static vector load(const double *p) { return vld1q_f64(p); }
    [[gnu::always_inline]] static void store(double *p, vector v) { vst1q_f64(p, v); }
    [[gnu::always_inline]] static void stream(double *p, vector v) { vst1q_f64(p, v); }
    [[gnu::always_inline]] static vector multiply(vector a, vector b) { return vmulq_f64(a, b); }
    [[gnu::always_inline]] static void multiply_first(const double *in, double *out, std::size_t n, vector g) {
        const double gain = vgetq_lane_f64(g, 0);
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = times_gain(in[k], gain);
        }
    }
    [[gnu::always_inline]] static void store_first(double *out, std::size_t n, vector v) {
        const double value = vgetq_lane_f64(v, 0);
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = value;
        }
    }
    static void finish_streaming() {}
    static void clean_upper() {}
};

} // namespace
} // namespace tessolan

#include "vector_loops.h"

namespace tessolan {
namespace {

void block_fill(const double *input, double *output, std::size_t block_count, std::size_t block_length, double gain,
                bool) {
    vector_loops::long_blocks<neon>(input, output, block_count, block_length, gain);
}

} // namespace

constinit const kernel_set neon_kernels{"neon", vector_loops::one_to_one<neon>, vector_loops::fill<neon>,
                                        block_fill};

} // namespace tessolan
