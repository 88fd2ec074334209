// SPDX-License-Identifier: MIT
// The block's rules, stated once for the block and for tessolan-host: the
// gain, how a parameter becomes a setting, how many elements the settings
// call for, and how many elements update then reads and writes. Standard headers
// only, so that a host can include it without any of the block's code.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tessolan {

// The gain every value written is multiplied by, held in single precision
// and widened to double. exact_product.h is that product.
inline constexpr float gain = 1.0F;

// The modes that are not one-to-one (every other value is).
inline constexpr int32_t mode_block_fill = 1;
inline constexpr int32_t mode_broadcast = 2;

// The three mappings, and the one rule that picks a mapping from the mode.
enum class mapping { block_fill, broadcast, one_to_one };

constexpr mapping mapping_of(int32_t mode) {
    switch (mode) {
    case mode_block_fill:
        return mapping::block_fill;
    case mode_broadcast:
        return mapping::broadcast;
    default:
        return mapping::one_to_one;
    }
}

// Truncates the double with these bits toward zero. NaN, an infinity, or a
// value whose truncation lies outside the 32-bit signed range gives
// INT32_MIN. Integer operations only: no host floating-point setting can
// change the result or trap, and no flag is raised.
constexpr int32_t to_setting_bits(uint64_t bits) {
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
    const uint64_t significand = (bits & ((1ULL << fraction_bits) - 1)) | (1ULL << fraction_bits);
    const auto magnitude = static_cast<int32_t>(significand >> (fraction_bits - exponent));
    return (bits >> 63) != 0 ? -magnitude : magnitude;
}

constexpr int32_t to_setting(double value) { return to_setting_bits(__builtin_bit_cast(uint64_t, value)); }

// The bounds of the element count, block_length * block_count.
inline constexpr int64_t fewest_elements = 1;
inline constexpr int64_t most_elements = INT32_MAX;

// block_length * block_count as an exact product, or 0 when that product is
// not within fewest_elements .. most_elements. A wrapping 32-bit product
// would turn some negative true products into large positive counts and
// write far outside the host's arrays; with the exact product every index
// fits in 32 bits.
constexpr size_t element_count(int32_t block_length, int32_t block_count) {
    const int64_t product = int64_t{block_length} * int64_t{block_count};
    if (product < fewest_elements || product > most_elements) {
        return 0;
    }
    return static_cast<size_t>(product);
}

// The elements update reads from the input and writes to the output, from
// index 0 on; both are zero when it touches nothing.
struct footprint {
    size_t inputs;
    size_t outputs;
};

// The settings in parameter order (block_settings.h).
constexpr footprint footprint_of(int32_t mode, int32_t block_length, int32_t block_count) {
    const size_t count = element_count(block_length, block_count);
    if (count == 0) {
        return {0, 0};
    }
    switch (mapping_of(mode)) {
    case mapping::block_fill:
        // Both counts positive, not just their product.
        if (block_count < 0) {
            return {0, 0};
        }
        return {static_cast<size_t>(block_count), count};
    case mapping::broadcast:
        return {1, count};
    case mapping::one_to_one:
        break;
    }
    return {count, count};
}

} // namespace tessolan
