// SPDX-License-Identifier: MIT
// The ceiling of the avx512 kernel set, over the registers its kernels use.
#include "roofline_stores.h"

#include "kernels/kernel_set.h"
#include "kernels/kernel_target.h"
#include "kernels/avx512_registers.h"

#if TESSOLAN_X86_KERNELS

#define ROOFLINE_TARGET TESSOLAN_AVX512_TARGET

#include "roofline_loops.h"

namespace tessolan_bench {
namespace {

constexpr roofline_stores ceiling = stores_of<tessolan::avx512_registers>(tessolan::avx512_kernels);
const roofline_registration registration{ceiling};

} // namespace
} // namespace tessolan_bench

#endif
