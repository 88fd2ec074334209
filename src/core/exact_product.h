// SPDX-License-Identifier: MIT
// The one product every written value goes through: an input times the
// gain, as its bits, computed with integer operations only.
//
// With a gain of one, the IEEE 754 product in the default environment is
// the input's own bits, except that a NaN comes out with its quiet bit
// set. Written with integer operations it needs no floating-point
// instruction, so no host setting (flushing, trapping, rounding, x87
// precision, non-IEEE modes) can change it, and it raises no exception
// flag.
#pragma once

#include "core/block_rules.h"

#include <stdint.h>

namespace tessolan {

static_assert(static_cast<double>(gain) == 1.0, "exact_product is the product by a gain of exactly one");

namespace product_bits {

inline constexpr uint64_t magnitude = 0x7FFF'FFFF'FFFF'FFFFULL;
// Magnitudes above this one are NaNs.
inline constexpr uint64_t infinity = 0x7FF0'0000'0000'0000ULL;
// A magnitude plus this reaches bit 63 exactly when it is above infinity's, that is, a NaN.
inline constexpr uint64_t nan_carry = 0x000F'FFFF'FFFF'FFFFULL;
// nan_carry's bit 63 shifted down onto the quiet bit.
inline constexpr int carry_to_quiet = 12;
inline constexpr uint64_t quiet_bit = 1ULL << 51;

} // namespace product_bits

// The bits of value * gain for the bits of value.
constexpr uint64_t exact_product(uint64_t bits) {
    using namespace product_bits;
    return bits | ((((bits & magnitude) + nan_carry) >> carry_to_quiet) & quiet_bit);
}

// Host values are moved as 64-bit integers, never through a floating-point
// register: on 32-bit x86 an x87 load would already quieten a signalling
// NaN and raise the invalid flag.
inline uint64_t load_bits(const double *p) {
    uint64_t bits;
    __builtin_memcpy(&bits, p, sizeof bits);
    return bits;
}

inline void store_bits(double *p, uint64_t bits) { __builtin_memcpy(p, &bits, sizeof bits); }

} // namespace tessolan
