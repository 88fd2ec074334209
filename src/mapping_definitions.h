// SPDX-License-Identifier: MIT
// The three mappings from inputs to outputs, one element at a time.
//
// These are the definitions of what update writes: ascending order, one
// multiplication by the gain per value, and re-reading the input after each
// write, so that overlapping arrays give the same result as a plain
// one-element-at-a-time loop. Counts are already known to be positive and
// their product to fit in 32 bits.
#pragma once

#include "gain_product.h"

#include <cstddef>

namespace tessolan {

// Input i (0 <= i < block_count) fills output[i*block_length .. +block_length-1].
inline void block_fill(const double *input, double *output, std::size_t block_count,
                       std::size_t block_length, double gain) {
    for (std::size_t i = 0; i < block_count; ++i) {
        const double value = times_gain(input[i], gain);
        for (std::size_t k = 0; k < block_length; ++k) {
            output[i * block_length + k] = value;
        }
    }
}

// input[0] fills output[0 .. count-1].
inline void broadcast(const double *input, double *output, std::size_t count, double gain) {
    const double value = times_gain(input[0], gain);
    for (std::size_t j = 0; j < count; ++j) {
        output[j] = value;
    }
}

// input[j] goes to output[j] for 0 <= j < count.
inline void one_to_one(const double *input, double *output, std::size_t count, double gain) {
    for (std::size_t j = 0; j < count; ++j) {
        output[j] = times_gain(input[j], gain);
    }
}

} // namespace tessolan
