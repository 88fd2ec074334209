// SPDX-License-Identifier: MIT
#include "block_sizing.h"

#include "core/block_rules.h"

namespace tessolan_tools {

// Turns raw parameters into settings and array sizes through the block's own conversion and
// footprint rules, then explains a footprint that reads nothing. Both steps use the same converted
// integers, so 2.7 counts as 2 throughout.
block_sizing sizing_for(const double params[3]) {
    block_sizing sizing{};
    sizing.mode = tessolan::to_setting(params[0]);
    sizing.block_length = tessolan::to_setting(params[1]);
    sizing.block_count = tessolan::to_setting(params[2]);
    const tessolan::footprint touched = tessolan::footprint_of(sizing.mode, sizing.block_length, sizing.block_count);
    sizing.inputs = touched.inputs;
    sizing.outputs = touched.outputs;
    return sizing;
}

std::string why_nothing_is_read(const block_sizing &sizing) {
    if (sizing.inputs != 0) {
        return "";
    }
    // Widened before multiplying: 65536 x 65536 is 4294967296, which 32 bits cannot hold.
    const std::int64_t product = std::int64_t{sizing.block_count} * sizing.block_length;
    const std::string count = "block_count x block_length = " + std::to_string(product);
    if (product > tessolan::most_elements) {
        return count + " is beyond " + std::to_string(tessolan::most_elements);
    }
    if (product < tessolan::fewest_elements) {
        return count + " is below " + std::to_string(tessolan::fewest_elements);
    }
    // Two negative counts can reach this, as -2 x -3 gives a positive 6.
    return "block fill needs both counts positive";
}

} // namespace tessolan_tools
