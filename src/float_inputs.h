// SPDX-License-Identifier: MIT
// Whether a call's inputs are values on which the host's floating-point
// settings can act.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessolan {

namespace float_input_steps {

inline bool subnormal_or_signalling_nan(double value) {
    constexpr std::uint64_t magnitude = 0x7FFFFFFFFFFFFFFFULL;
    constexpr std::uint64_t largest_subnormal = 0x000FFFFFFFFFFFFFULL;
    constexpr std::uint64_t smallest_signalling = 0x7FF0000000000001ULL; // just above infinity
    constexpr std::uint64_t signalling_span = 0x0007FFFFFFFFFFFFULL;    // up to the quiet bit
    const std::uint64_t m = std::bit_cast<std::uint64_t>(value) & magnitude;
    // Unsigned wrap-around puts zero and everything below each range above it.
    return (m - 1) < largest_subnormal || (m - smallest_signalling) < signalling_span;
}

// Whether every one of count >= 2 values is normal (its exponent neither
// all zeros nor all ones), judged two at a time from their upper words; an
// odd count ends with a pair that overlaps the one before it. With the sign
// dropped, an upper word u is normal when u - 0x00100000 is below
// 0x7FE00000 as unsigned, which adding 0x80000000 as well turns into one
// signed comparison.
inline bool all_normal(const double *input, std::size_t count) {
    using words = std::uint32_t __attribute__((vector_size(16)));
    using signed_words = std::int32_t __attribute__((vector_size(16)));
    words seen{};
    const auto look_at = [&seen](const double *pair) {
        words upper;
        std::memcpy(&upper, pair, sizeof upper);
        const words shifted = (upper & 0x7FFFFFFFU) + 0x7FF00000U;
        seen |= reinterpret_cast<words>(reinterpret_cast<signed_words>(shifted) > -0x00200001);
    };
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        look_at(input + i);
    }
    if (i < count) {
        look_at(input + count - 2);
    }
    constexpr int high = std::endian::native == std::endian::little ? 1 : 0;
    return (seen[high] | seen[high + 2]) == 0;
}

} // namespace float_input_steps

// Whether any of input[0 .. count-1] is subnormal or a signalling NaN, found
// with integer operations alone. On SSE, x * 1.0 of any other value is x
// exactly (a quiet NaN unchanged) and raises nothing whatever MXCSR holds:
// flushing, denormals-are-zero and the exception masks act only on
// subnormal operands and results and on signalling NaNs. A product of such
// a value is again such a value, so re-reading outputs through overlapping
// arrays keeps it true.
inline bool any_subnormal_or_signalling_nan(const double *input, std::size_t count) {
    using namespace float_input_steps;
    // Normal values, the usual case, are passed in pairs; zeros, infinities
    // and NaNs are then looked at one by one.
    if (count >= 2 && all_normal(input, count)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (subnormal_or_signalling_nan(input[i])) {
            return true;
        }
    }
    return false;
}

} // namespace tessolan
