// The exported operation that maps inputs to outputs.
#include "tessolan.h"

#include "block_settings.h"
#include "element_count.h"
#include "kernel_tuning.h"
#include "mapping_kernels.h"
#include "output_mapping.h"
#include "update_with.h"

namespace tessolan {

namespace {

// Outputs beyond a few elements: the kernels, asked for only here.
template <class KernelSource>
[[gnu::noinline]] void update_large(KernelSource kernels_for_large, const block_settings &current,
                                    std::size_t count, const double *input, double *output) {
    const double g = widened_gain();
    const mapping_kernels &kernels = kernels_for_large();
    switch (current.mode) {
    case mode_block_fill:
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

// A few elements: the definitions, each its own small leaf function that
// update reaches by a tail jump, so that a small call costs no more than a
// plain loop.
[[gnu::noinline]] void few_block_fill(const double *input, double *output, std::size_t block_count,
                                      std::size_t block_length) {
    block_fill(input, output, block_count, block_length, widened_gain());
}
[[gnu::noinline]] void few_broadcast(const double *input, double *output, std::size_t count) {
    broadcast(input, output, count, widened_gain());
}
[[gnu::noinline]] void few_one_to_one(const double *input, double *output, std::size_t count) {
    one_to_one(input, output, count, widened_gain());
}

// Reads the settings and picks the path.
template <class KernelSource>
inline void update_using(KernelSource kernels_for_large, const double *input, double *output) {
    const block_settings current = settings;
    const std::size_t count = element_count(current.block_count, current.block_length);
    if (count == 0) {
        return;
    }
    if (count > inline_elements) {
        update_large(kernels_for_large, current, count, input, output);
        return;
    }
    switch (current.mode) {
    case mode_block_fill:
        // Both counts must be positive, not just their product.
        if (current.block_count > 0 && current.block_length > 0) {
            few_block_fill(input, output, static_cast<std::size_t>(current.block_count),
                           static_cast<std::size_t>(current.block_length));
        }
        return;
    case mode_broadcast:
        few_broadcast(input, output, count);
        return;
    default:
        few_one_to_one(input, output, count);
        return;
    }
}

} // namespace

void update_with(const mapping_kernels &kernels, const double *input, double *output) {
    update_using([&kernels]() -> const mapping_kernels & { return kernels; }, input, output);
}

} // namespace tessolan

extern "C" TESSOLAN_API void update(const double *input, double *output) {
    tessolan::update_using([]() -> const tessolan::mapping_kernels & { return tessolan::selected_kernels(); },
                           input, output);
}
