// SPDX-License-Identifier: MIT
// Kernels for 64-bit ARM with NEON (always present there): NEON's
// registers (neon_registers.h), edges one element at a time, the shared
// loops' product and block fill; streaming is ignored.
#include "kernels/kernel_target.h"

#if TESSOLAN_ARM64_KERNELS

#include "kernels/kernel_set.h"
#include "kernels/neon_registers.h"

#define TESSOLAN_KERNEL_TARGET TESSOLAN_NEON_TARGET

namespace tessolan {
namespace {

struct neon : neon_registers {
    static constexpr bool aligns_head = false;
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set neon_kernels = vector_loops::kernels_of<neon>("neon");

} // namespace tessolan

#endif // TESSOLAN_ARM64_KERNELS
