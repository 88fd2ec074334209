// SPDX-License-Identifier: MIT
// The element count on its own, at the edges of the 32-bit range, where a
// wrapping product or a bound off by one gives a count that is not the
// exact one; and the footprint that the block plans by and tessolan-host
// sizes its arrays by, against the independent model (which the behaviour
// tests hold against what guarded arrays see read and written).
#include "support/block_internals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();

struct count_case {
    std::int32_t block_length;
    std::int32_t block_count;
    std::size_t expected;
};

TEST(element_count, is_the_exact_product_when_it_lies_within_1_to_2_pow_31_minus_1) {
    const count_case table[] = {
        {1, 1, 1},
        {3, 2, 6},
        {-2, -3, 6},
        {largest, 1, 2147483647},
        {1, largest, 2147483647},
        {-1, -largest, 2147483647},
        {46340, 46340, 2147395600},
        // Zero, negative and too large products give none.
        {0, 5, 0},
        {5, 0, 0},
        {-2, 3, 0},
        {2, -3, 0},
        {2, 1 << 30, 0},
        {46341, 46341, 0},
        {65537, 65537, 0},
        {-1, lowest, 0},
        {lowest, -1, 0},
        {lowest, 2, 0},
        {lowest, lowest, 0},
        {largest, largest, 0},
    };
    for (const count_case &c : table) {
        EXPECT_EQ(tessolan_test::block_element_count(c.block_length, c.block_count), c.expected)
            << c.block_length << " x " << c.block_count;
    }
}

TEST(footprint, agrees_with_the_model_for_every_mode_and_sign_of_the_counts) {
    const std::int32_t counts[] = {lowest, -65537, -3, -1, 0, 1, 2, 7, 46341, 65537, 1 << 30, largest};
    for (const std::int32_t mode : {lowest, -1, 0, 1, 2, 3, largest}) {
        for (const std::int32_t block_count : counts) {
            for (const std::int32_t block_length : counts) {
                const tessolan::footprint f = tessolan_test::block_footprint(mode, block_length, block_count);
                const tessolan_test::model_footprint m = tessolan_test::model_footprint_of({mode, block_length, block_count});
                EXPECT_EQ(f.inputs, m.inputs) << mode << ": " << block_count << " x " << block_length;
                EXPECT_EQ(f.outputs, m.outputs) << mode << ": " << block_count << " x " << block_length;
            }
        }
    }
}

} // namespace
