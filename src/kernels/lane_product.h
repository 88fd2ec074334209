// SPDX-License-Identifier: MIT
// exact_product on every 64-bit lane of a register, in the form every
// vector kernel set uses unless it has a faster one of its own: the
// magnitude plus nan_carry reaches bit 63 exactly for a NaN, and that bit
// shifted onto the quiet bit is or-ed in (and, add, shift, and, or: five
// integer operations, no floating-point one). Written with the compilers'
// vector operators, which every set's register type supports. The
// including file defines TESSOLAN_KERNEL_TARGET, as for vector_loops.h.
#pragma once

#include "core/exact_product.h"

#include <stddef.h>
#include <stdint.h>

// Included first (as the build's header check does), the loops are
// compiled for the compiler's baseline target.
#ifndef TESSOLAN_KERNEL_TARGET
#define TESSOLAN_KERNEL_TARGET
#endif

namespace tessolan::vector_loops {

// A register of unsigned 64-bit lanes, for the vector operators.
template <size_t Bytes> struct unsigned_lanes;
template <> struct unsigned_lanes<16> {
    typedef uint64_t type __attribute__((vector_size(16)));
};
template <> struct unsigned_lanes<32> {
    typedef uint64_t type __attribute__((vector_size(32)));
};
template <> struct unsigned_lanes<64> {
    typedef uint64_t type __attribute__((vector_size(64)));
};

template <class Vector> [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline Vector lane_product(Vector v) {
    using namespace product_bits;
    using lanes_u64 = typename unsigned_lanes<sizeof(Vector)>::type;
    const auto bits = reinterpret_cast<lanes_u64>(v);
    const lanes_u64 carry = ((bits & magnitude) + nan_carry) >> carry_to_quiet;
    return reinterpret_cast<Vector>(bits | (carry & quiet_bit));
}

} // namespace tessolan::vector_loops
