// SPDX-License-Identifier: MIT
// The parameter conversion at its boundaries, where a plain cast would be
// undefined behaviour.
#include "core/block_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Runs to_setting over a table of doubles around the 32-bit limits and compares each result with
// the expected integer. Values whose truncation fits just lose their fraction, as -1.7 gives -1,
// while magnitudes that do not fit, infinities and NaNs must give the lowest integer.
constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();

struct conversion {
    double value;
    std::int32_t expected;
};

TEST(to_setting, truncates_toward_zero_and_maps_the_unrepresentable_to_the_lowest_integer) {
    const conversion table[] = {
        {2.7, 2},
        {-1.7, -1},
        {-0.5, 0},
        {-0.0, 0},
        {0.99, 0},
        {2.99, 2},
        {std::numeric_limits<double>::denorm_min(), 0},
        {2147483647.0, 2147483647},
        {2147483647.999999, 2147483647},
        {2147483648.0, lowest},
        {-2147483648.0, lowest}, // in range: the lowest integer itself
        {-2147483648.999999, lowest},
        {-2147483647.5, -2147483647},
        {-2147483649.0, lowest},
        {1.0e12, lowest},
        {-1.0e12, lowest},
        {std::numeric_limits<double>::max(), lowest},
        {std::numeric_limits<double>::infinity(), lowest},
        {-std::numeric_limits<double>::infinity(), lowest},
        {std::numeric_limits<double>::quiet_NaN(), lowest},
        {-std::numeric_limits<double>::quiet_NaN(), lowest},
        {std::numeric_limits<double>::signaling_NaN(), lowest},
    };
    for (const auto &c : table) {
        EXPECT_EQ(tessolan::to_setting(c.value), c.expected) << "value " << c.value;
    }
    // The nearest double above -2147483649 is about -2147483648.9999995, so truncation lands
    // exactly on the lowest integer, the last value in range before the mapping takes over.
    EXPECT_EQ(tessolan::to_setting(std::nextafter(-2147483649.0, 0.0)), -2147483648);
}

} // namespace
