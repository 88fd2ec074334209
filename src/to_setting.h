// SPDX-License-Identifier: MIT
// Conversion of one parameter to a setting.
#pragma once

#include <bit>
#include <cstdint>

namespace tessolan {

// Truncates the double with these bits toward zero. NaN, an infinity, or a
// value whose truncation lies outside the 32-bit signed range gives
// INT32_MIN. Integer operations only: no host floating-point setting can
// change the result or trap, and no flag is raised.
constexpr std::int32_t to_setting_bits(std::uint64_t bits) {
    constexpr int exponent_bias = 1023;
    constexpr int fraction_bits = 52;
    const int exponent = static_cast<int>((bits >> fraction_bits) & 0x7FF) - exponent_bias;
    if (exponent < 0) {
        return 0; // |value| < 1: zeros and subnormals among them
    }
    // From 2^31 on (infinities and NaNs included), a truncation in range can
    // only be -2^31 itself, which is INT32_MIN too.
    if (exponent >= 31) {
        return INT32_MIN;
    }
    const std::uint64_t significand = (bits & ((1ULL << fraction_bits) - 1)) | (1ULL << fraction_bits);
    const auto magnitude = static_cast<std::int32_t>(significand >> (fraction_bits - exponent));
    return (bits >> 63) != 0 ? -magnitude : magnitude;
}

constexpr std::int32_t to_setting(double value) { return to_setting_bits(std::bit_cast<std::uint64_t>(value)); }

} // namespace tessolan
