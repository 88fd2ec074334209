// SPDX-License-Identifier: MIT
// The host's sizing of the arrays: the settings it makes of the parameters,
// to the edges of the 32-bit range, and the elements each mapping reads and
// writes, to the edge of the largest output.
#include "block_sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using tessolan_tools::sizing_for;

TEST(BlockSizing, ParametersTruncateTowardZeroWithinThe32BitRange) {
    const struct {
        double parameter;
        std::int32_t setting;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.999, 0},
        {-0.999, 0},
        {-1.5, -1},
        {2147483647.0, INT32_MAX},
        {2147483647.999, INT32_MAX},
        {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-2147483648.999, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {-2147483647.5, -2147483647},
        {1e300, INT32_MIN},
        {-1e300, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::nan(""), INT32_MIN},
    };
    for (const auto &c : cases) {
        const double params[3] = {c.parameter, c.parameter, c.parameter};
        const auto sizing = sizing_for(params);
        EXPECT_EQ(sizing.mode, c.setting) << c.parameter;
        EXPECT_EQ(sizing.block_length, c.setting) << c.parameter;
        EXPECT_EQ(sizing.block_count, c.setting) << c.parameter;
    }
}

TEST(BlockSizing, EachMappingReadsAndWritesItsElementsUpToTheLargestOutput) {
    const struct {
        double params[3];
        std::size_t inputs;
        std::size_t outputs;
    } cases[] = {
        {{1, 3, 2}, 2, 6},
        {{2, 3, 2}, 1, 6},
        {{0, 3, 2}, 6, 6},
        {{7, 3, 2}, 6, 6},
        {{-1, 3, 2}, 6, 6},
        // Negative factors with a positive product: no block fill.
        {{1, -3, -2}, 0, 0},
        {{2, -3, -2}, 1, 6},
        {{0, -3, -2}, 6, 6},
        // The largest output, 2^31 - 1 elements, and one more.
        {{2, 2147483647, 1}, 1, 2147483647},
        {{0, 1, 2147483647}, 2147483647, 2147483647},
        {{1, 1, 2147483647}, 2147483647, 2147483647},
        {{1, 2147483647, 1}, 1, 2147483647},
        {{2, 1073741824, 2}, 0, 0},
        {{0, 65536, 32768}, 0, 0},
        {{1, -1, -2147483648.0}, 0, 0},
        {{2, 2147483648.0, -1}, 0, 0},
        {{0, 0, 5}, 0, 0},
    };
    for (const auto &c : cases) {
        const auto sizing = sizing_for(c.params);
        EXPECT_EQ(sizing.inputs, c.inputs) << c.params[0] << " " << c.params[1] << " " << c.params[2];
        EXPECT_EQ(sizing.outputs, c.outputs) << c.params[0] << " " << c.params[1] << " " << c.params[2];
        EXPECT_EQ(sizing.array_bytes(), (std::uint64_t{c.inputs} + c.outputs) * 8);
    }
}

} // namespace
