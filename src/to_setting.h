// SPDX-License-Identifier: MIT
// Conversion of one parameter to a setting.
#pragma once

#include <cstdint>

namespace tessolan {

// Truncates toward zero. NaN, an infinity, or a value whose truncation lies
// outside the 32-bit signed range gives INT32_MIN. The range is checked
// before converting, since an out-of-range cast is undefined behaviour (it
// happens to give INT32_MIN on x86 but saturates elsewhere).
constexpr std::int32_t to_setting(double value) {
    // Truncation is in range exactly when -2^31 - 1 < value < 2^31; both
    // bounds are exact doubles, and NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    return INT32_MIN;
}

} // namespace tessolan
