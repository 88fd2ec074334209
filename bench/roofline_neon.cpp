// SPDX-License-Identifier: MIT
// The ceiling of the neon kernel set: 128-bit registers.
#include "roofline_stores.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#define ROOFLINE_TARGET

namespace tessolan_bench {
namespace {

struct neon_registers {
    using vector = uint64x2_t;
    static constexpr std::size_t lanes = 2;
    [[gnu::always_inline]] static vector load(const double *p) { return vreinterpretq_u64_f64(vld1q_f64(p)); }
    [[gnu::always_inline]] static void store(double *p, vector v) { vst1q_f64(p, vreinterpretq_f64_u64(v)); }
    [[gnu::always_inline]] static void stream(double *p, vector v) { store(p, v); }
    static void finish_streaming() {}
    static void clean_upper() {}
};

} // namespace
} // namespace tessolan_bench

#include "roofline_loops.h"

namespace tessolan_bench {

const roofline_stores neon_roofline = stores_of<neon_registers>("neon");

} // namespace tessolan_bench

#endif
