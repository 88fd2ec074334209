// SPDX-License-Identifier: MIT
#include "block_sizing.h"

namespace tessolan_tools {

namespace {
constexpr std::int32_t mode_block_fill = 1;
constexpr std::int32_t mode_broadcast = 2;
} // namespace

std::int32_t setting_of(double parameter) {
    // In range exactly when -2^31 - 1 < parameter < 2^31; NaN fails both.
    if (parameter > -2147483649.0 && parameter < 2147483648.0) {
        return static_cast<std::int32_t>(parameter);
    }
    return INT32_MIN;
}

block_sizing sizing_for(const double params[3]) {
    block_sizing sizing{};
    sizing.mode = setting_of(params[0]);
    sizing.block_length = setting_of(params[1]);
    sizing.block_count = setting_of(params[2]);
    // The exact product; outside 1 .. INT32_MAX the block touches nothing.
    const std::int64_t product = std::int64_t{sizing.block_count} * std::int64_t{sizing.block_length};
    if (product < 1 || product > INT32_MAX) {
        return sizing;
    }
    const auto count = static_cast<std::size_t>(product);
    switch (sizing.mode) {
    case mode_block_fill:
        if (sizing.block_count > 0 && sizing.block_length > 0) {
            sizing.inputs = static_cast<std::size_t>(sizing.block_count);
            sizing.outputs = count;
        }
        break;
    case mode_broadcast:
        sizing.inputs = 1;
        sizing.outputs = count;
        break;
    default:
        sizing.inputs = count;
        sizing.outputs = count;
        break;
    }
    return sizing;
}

} // namespace tessolan_tools
