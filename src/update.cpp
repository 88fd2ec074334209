// The exported operation that maps inputs to outputs.
#include "tessolan.h"

#include "block_settings.h"
#include "element_count.h"
#include "mapping_kernels.h"
#include "update_with.h"

namespace tessolan {

void update_with(const mapping_kernels &kernels, const double *input, double *output) {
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
            kernels.block_fill(input, output, static_cast<std::size_t>(current.block_count),
                               static_cast<std::size_t>(current.block_length), g);
        }
        return;
    case mode_broadcast:
        kernels.broadcast(input, output, count, g);
        return;
    default:
        kernels.one_to_one(input, output, count, g);
        return;
    }
}

} // namespace tessolan

extern "C" TESSOLAN_API void update(const double *input, double *output) {
    tessolan::update_with(tessolan::selected_kernels(), input, output);
}
