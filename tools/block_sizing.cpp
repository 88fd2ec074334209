#include "block_sizing.h"

#include "block_settings.h"
#include "element_count.h"
#include "to_setting.h"

namespace tessolan_tools {

block_sizing sizing_for(const double params[3]) {
    block_sizing sizing{};
    sizing.mode = tessolan::to_setting(params[0]);
    sizing.block_length = tessolan::to_setting(params[1]);
    sizing.block_count = tessolan::to_setting(params[2]);
    const std::size_t count = tessolan::element_count(sizing.block_count, sizing.block_length);
    if (count == 0) {
        return sizing;
    }
    switch (sizing.mode) {
    case tessolan::mode_block_fill:
        if (sizing.block_count > 0 && sizing.block_length > 0) {
            sizing.inputs = static_cast<std::size_t>(sizing.block_count);
            sizing.outputs = count;
        }
        break;
    case tessolan::mode_broadcast:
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
