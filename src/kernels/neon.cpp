// SPDX-License-Identifier: MIT
// Kernels for 64-bit ARM with NEON (always present there): two elements
// per register, edges one element at a time, the shared loops' product and
// block fill. There is no non-temporal store worth the name, so streaming
// is ignored.
#include "kernels/kernel_target.h"

#if TESSOLAN_ARM64_KERNELS

#include "kernels/kernel_set.h"

#include <arm_neon.h>

#define TESSOLAN_KERNEL_TARGET

namespace tessolan {
namespace {

struct neon {
    using vector = uint64x2_t;
    static constexpr size_t lanes = 2;
    static constexpr bool aligns_head = false;
    [[gnu::always_inline]] static vector splat(uint64_t bits) { return vdupq_n_u64(bits); }
    // Loaded and stored as doubles only to name the memory by its type: a
    // vector load or store does no arithmetic.
    [[gnu::always_inline]] static vector load(const double *p) { return vreinterpretq_u64_f64(vld1q_f64(p)); }
    [[gnu::always_inline]] static void store(double *p, vector v) { vst1q_f64(p, vreinterpretq_f64_u64(v)); }
    [[gnu::always_inline]] static void stream(double *p, vector v) { store(p, v); }
    static void finish_streaming() {}
    static void clean_upper() {}
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set neon_kernels = vector_loops::kernels_of<neon>("neon");

} // namespace tessolan

#endif // TESSOLAN_ARM64_KERNELS
