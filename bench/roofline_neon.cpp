// SPDX-License-Identifier: MIT
// The ceiling of the neon kernel set, over the registers its kernels use.
#include "roofline_stores.h"

#include "kernels/kernel_set.h"
#include "kernels/kernel_target.h"
#include "kernels/neon_registers.h"

#if TESSOLAN_ARM64_KERNELS

#define ROOFLINE_TARGET TESSOLAN_NEON_TARGET

#include "roofline_loops.h"

namespace tessolan_bench {
namespace {

constexpr roofline_stores ceiling = stores_of<tessolan::neon_registers>(tessolan::neon_kernels);
const roofline_registration registration{ceiling};

} // namespace
} // namespace tessolan_bench

#endif
