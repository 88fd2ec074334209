// SPDX-License-Identifier: MIT
// The three mappings from inputs to outputs, one element at a time.
//
// These are the definitions of what update writes: ascending order, one
// product per value, and re-reading the input after each write, so that
// overlapping arrays give the same result as a plain one-element-at-a-time
// loop. Counts are already known to be positive and their product to fit
// in 32 bits.
#pragma once

#include "core/exact_product.h"

#include <stddef.h>
#include <stdint.h>

namespace tessolan {

// Input i (0 <= i < block_count) fills output[i*block_length .. +block_length-1].
inline void block_fill(const double *input, double *output, size_t block_count, size_t block_length) {
    for (size_t i = 0; i < block_count; ++i) {
        const uint64_t value = exact_product(load_bits(input + i));
        for (size_t k = 0; k < block_length; ++k) {
            store_bits(output + i * block_length + k, value);
        }
    }
}

// Broadcast: value (the product of input[0]) to output[0 .. count-1].
inline void broadcast(double *output, size_t count, uint64_t value) {
    for (size_t j = 0; j < count; ++j) {
        store_bits(output + j, value);
    }
}

// input[j] goes to output[j] for 0 <= j < count.
inline void one_to_one(const double *input, double *output, size_t count) {
    for (size_t j = 0; j < count; ++j) {
        store_bits(output + j, exact_product(load_bits(input + j)));
    }
}

} // namespace tessolan
