// The exported operation that maps inputs to outputs.
#include "tessolan.h"

#include "block_settings.h"
#include "element_count.h"
#include "output_mapping.h"

extern "C" TESSOLAN_API void update(const double *input, double *output) {
    using namespace tessolan;
    const block_settings current = settings;
    const std::size_t count = element_count(current.block_count, current.block_length);
    if (count == 0) {
        return;
    }
    const double g = widened_gain();
    switch (current.mode) {
    case mode_block_fill:
        // Both counts must be positive, not just their product.
        if (current.block_count > 0 && current.block_length > 0) {
            block_fill(input, output, static_cast<std::size_t>(current.block_count),
                       static_cast<std::size_t>(current.block_length), g);
        }
        return;
    case mode_broadcast:
        broadcast(input, output, count, g);
        return;
    default:
        one_to_one(input, output, count, g);
        return;
    }
}
