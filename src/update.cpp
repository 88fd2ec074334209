// The exported operation that maps inputs to outputs.
#include "tessolan.h"

#include "block_settings.h"
#include "element_count.h"
#include "gain_product.h"
#include "host_float_environment.h"
#include "kernel_tuning.h"
#include "mapping_kernels.h"
#include "output_mapping.h"
#include "update_with.h"

#include <cstdint>

namespace tessolan {

namespace {

// Outputs beyond a few elements: the kernels, asked for only here.
template <class KernelSource>
[[gnu::noinline]] void update_large(KernelSource kernels_for_large, std::int32_t mode, std::size_t block_count,
                                    std::size_t block_length, std::size_t count, const double *input,
                                    double *output) {
    const double g = widened_gain();
    const mapping_kernels &kernels = kernels_for_large();
    switch (mode) {
    case mode_block_fill:
        kernels.block_fill(input, output, block_count, block_length, g);
        return;
    case mode_broadcast:
        kernels.broadcast(input, output, count, g);
        return;
    default:
        kernels.one_to_one(input, output, count, g);
        return;
    }
}

// Block fill of a few elements: the definition, with the common short
// block lengths known at compile time.
template <std::size_t Length>
inline void few_fixed_blocks(const double *input, double *output, std::size_t block_count, double g) {
    for (std::size_t i = 0; i < block_count; ++i) {
        const double value = times_gain(input[i], g);
        for (std::size_t k = 0; k < Length; ++k) {
            output[i * Length + k] = value;
        }
    }
}

inline void few_block_fill(const double *input, double *output, std::size_t block_count, std::size_t block_length,
                           double g) {
    switch (block_length) { // the common short blocks, with their length known
    case 2:
        few_fixed_blocks<2>(input, output, block_count, g);
        return;
    case 3:
        few_fixed_blocks<3>(input, output, block_count, g);
        return;
    case 4:
        few_fixed_blocks<4>(input, output, block_count, g);
        return;
    default:
        block_fill(input, output, block_count, block_length, g);
        return;
    }
}

// Reads the settings and maps a few elements with the definitions inline,
// so that a small call costs no more than a plain loop.
template <class KernelSource>
inline void update_using(KernelSource kernels_for_large, const double *input, double *output) {
    const block_settings current = settings;
    const std::size_t count = element_count(current.block_count, current.block_length);
    if (count == 0) {
        return;
    }
    // Block fill needs both counts positive, not just their product.
    if (current.mode == mode_block_fill && (current.block_count < 0 || current.block_length < 0)) {
        return;
    }
    // With a positive product and no negative count in block fill, the
    // counts as unsigned are right wherever they are used.
    const auto block_count = static_cast<std::size_t>(static_cast<std::uint32_t>(current.block_count));
    const auto block_length = static_cast<std::size_t>(static_cast<std::uint32_t>(current.block_length));
    if (count > inline_elements) {
        update_large(kernels_for_large, current.mode, block_count, block_length, count, input, output);
        return;
    }
    const double g = widened_gain();
    switch (current.mode) {
    case mode_block_fill:
        if (block_length == 1) {
            one_to_one(input, output, count, g); // one copy of each input: the same writes
        } else {
            few_block_fill(input, output, block_count, block_length, g);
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

} // namespace

void update_with(const mapping_kernels &kernels, const double *input, double *output) {
    update_using([&kernels]() -> const mapping_kernels & { return kernels; }, input, output);
}

} // namespace tessolan

extern "C" TESSOLAN_API void update(const double *input, double *output) {
    const tessolan::host_float_environment guard;
    tessolan::update_using([]() -> const tessolan::mapping_kernels & { return tessolan::selected_kernels(); },
                           input, output);
}
