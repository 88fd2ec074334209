// SPDX-License-Identifier: MIT
// NEON's registers as the shared loops and the benchmarks' ceiling use
// them: two 64-bit lanes, whole-register loads and stores. There is no
// non-temporal store worth the name, so streaming is a plain store. The
// NEON kernel set's traits build on these, and so does the benchmark of
// its ceiling, so that both move the same registers. Internal linkage in
// each file that includes it.
#pragma once

#include "kernels/kernel_target.h"

#if TESSOLAN_ARM64_KERNELS

#include <arm_neon.h>

#include <stddef.h>
#include <stdint.h>

#define TESSOLAN_NEON_TARGET

namespace tessolan {
namespace {

struct neon_registers {
    using vector = uint64x2_t;
    static constexpr size_t lanes = 2;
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

#endif // TESSOLAN_ARM64_KERNELS
