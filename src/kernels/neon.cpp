// SPDX-License-Identifier: MIT
// Kernels for 64-bit ARM with NEON (always present there): NEON's
// registers (neon_registers.h), edges one element at a time, its own
// product, the shared loops' block fill with the period written from
// general registers; streaming is ignored.
#include "kernels/kernel_target.h"

#if TESSOLAN_ARM64_KERNELS

#include "core/exact_product.h"
#include "kernels/kernel_set.h"
#include "kernels/neon_registers.h"

#define TESSOLAN_KERNEL_TARGET TESSOLAN_NEON_TARGET

namespace tessolan {
namespace {

struct neon : neon_registers {
    static constexpr bool aligns_head = false;

    // exact_product in both lanes: the magnitude compared with infinity's
    // bits as an unsigned integer gives a lane mask exactly for a NaN, which
    // picks the quiet bit to or in. Four operations against the shared
    // form's five, and no shift, which some cores issue on only one of
    // their vector pipes (the block-fill and one-to-one loops of
    // bench/model_roofline.py).
    [[gnu::always_inline]] static vector product(vector v) {
        using namespace product_bits;
        const vector nan = vcgtq_u64(vandq_u64(v, vdupq_n_u64(magnitude)), vdupq_n_u64(infinity));
        return vorrq_u64(v, vandq_u64(nan, vdupq_n_u64(quiet_bit)));
    }

    // The same in a general register, for block fill of the period's
    // lengths: on some cores vector stores take the vector pipes that the
    // product and permutations need, while the integer pipes, and stores
    // of general-register pairs, are idle (the block-fill loops of
    // bench/model_roofline.py on neoverse-n2). The magnitude shifted out of
    // the sign is compared with infinity's likewise: one compare with a
    // shifted operand, one or, one select.
    [[gnu::always_inline]] static uint64_t general_product(uint64_t bits) {
        using namespace product_bits;
        return (bits << 1) > (infinity << 1) ? bits | quiet_bit : bits;
    }
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set neon_kernels = vector_loops::kernels_of<neon>("neon");

} // namespace tessolan

#endif // TESSOLAN_ARM64_KERNELS
