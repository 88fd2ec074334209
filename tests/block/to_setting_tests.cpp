// SPDX-License-Identifier: MIT
// The parameter conversion at its boundaries, where a plain cast would be
// undefined behaviour.
#include "core/block_rules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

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
    EXPECT_EQ(tessolan::to_setting(std::nextafter(-2147483649.0, 0.0)), -2147483648);
}

// The conversion as a floating-point comparison and cast, evaluated in the
// test's own (default) environment: what the block's conversion must equal
// on every bit pattern.
std::int32_t converted_by_the_processor(double v) {
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<std::int32_t>(v) : lowest;
}

// Bit patterns at every edge of the conversion: for each sign and exponent,
// the smallest and largest significands and their neighbours; for each
// exponent with fractional bits, the significands on either side of the
// first integer step; and the neighbours of 2^31 and -2^31 - 1.
std::vector<std::uint64_t> edge_patterns() {
    constexpr std::uint64_t fraction_max = (std::uint64_t{1} << 52) - 1;
    std::vector<std::uint64_t> fractions = {0, 1, 2, fraction_max - 1, fraction_max};
    for (int shift = 1; shift < 52; ++shift) {
        const std::uint64_t step = std::uint64_t{1} << shift;
        for (const std::uint64_t f : {step - 1, step, step + 1}) {
            fractions.push_back(f);
        }
    }
    for (std::int64_t delta = -3; delta <= 3; ++delta) {
        fractions.push_back(static_cast<std::uint64_t>((std::int64_t{1} << 21) + delta)); // around 2^31 + 1
        fractions.push_back(static_cast<std::uint64_t>((std::int64_t{1} << 52) + delta) & fraction_max);
    }
    std::vector<std::uint64_t> patterns;
    for (std::uint64_t sign = 0; sign < 2; ++sign) {
        for (std::uint64_t exponent = 0; exponent < 2048; ++exponent) {
            for (const std::uint64_t f : fractions) {
                patterns.push_back(sign << 63 | exponent << 52 | (f & fraction_max));
            }
        }
    }
    return patterns;
}

TEST(to_setting, equals_the_processors_truncation_on_every_class_of_bit_pattern) {
    std::size_t wrong = 0;
    const auto check = [&](std::uint64_t bits) {
        const double v = std::bit_cast<double>(bits);
        const std::int32_t got = tessolan::to_setting(v);
        const std::int32_t expected = converted_by_the_processor(v);
        if (got != expected && ++wrong <= 10) {
            ADD_FAILURE() << std::hex << "bits 0x" << bits << std::dec << " (" << v << "): " << got << ", expected "
                          << expected;
        }
    };
    for (const std::uint64_t bits : edge_patterns()) {
        check(bits);
    }
    // Random patterns, half of them with exponents near the 32-bit range.
    std::mt19937_64 random(20261221);
    for (int i = 0; i < (1 << 21); ++i) {
        std::uint64_t bits = random();
        if ((i & 1) != 0) {
            const std::uint64_t exponent = 1023 - 8 + (bits >> 52) % 48;
            bits = (bits & 0x800FFFFFFFFFFFFFULL) | exponent << 52;
        }
        check(bits);
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
