// SPDX-License-Identifier: MIT
#include "block_sizing.h"

#include "core/block_rules.h"

namespace tessolan_tools {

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

} // namespace tessolan_tools
