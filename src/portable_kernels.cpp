// SPDX-License-Identifier: MIT
// The definitions as a kernel set: the last row of every table, and the
// whole table where the build has no vector kernels.
#include "kernel_table.h"
#include "mapping_definitions.h"

namespace tessolan {

namespace {

void portable_one_to_one(const double *input, double *output, std::size_t count, double gain, bool) {
    one_to_one(input, output, count, gain);
}

void portable_fill(double *output, std::size_t count, double value, bool) {
    for (std::size_t j = 0; j < count; ++j) {
        output[j] = value;
    }
}

void portable_block_fill(const double *input, double *output, std::size_t block_count, std::size_t block_length,
                         double gain, bool) {
    block_fill(input, output, block_count, block_length, gain);
}

} // namespace

constinit const kernel_set portable_kernels{"portable", portable_one_to_one, portable_fill, portable_block_fill};

} // namespace tessolan
