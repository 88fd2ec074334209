// SPDX-License-Identifier: MIT
// Kernels for x86 processors with SSE2 (every x86-64 processor, and most
// 32-bit ones): SSE2's registers (sse2_registers.h), edges one element at
// a time, the shared loops' product and block fill.
#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "kernels/kernel_set.h"
#include "kernels/sse2_registers.h"

#define TESSOLAN_KERNEL_TARGET TESSOLAN_SSE2_TARGET

namespace tessolan {
namespace {

struct sse2 : sse2_registers {
    // Stores that split cache lines cost more than a head of one element
    // (sse2/kernel/broadcast/n:4096/offset:8).
    static constexpr bool aligns_head = true;
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set sse2_kernels = vector_loops::kernels_of<sse2>("sse2");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
