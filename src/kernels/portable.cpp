// SPDX-License-Identifier: MIT
// The definitions as a kernel set: the last row of every table, and the
// whole table where the build has no vector kernels.
#include "core/mapping_definitions.h"
#include "kernels/kernel_set.h"

namespace tessolan {

namespace {

void portable_one_to_one(const double *input, double *output, size_t count, bool) {
    one_to_one(input, output, count);
}

void portable_broadcast(double *output, size_t count, uint64_t value, bool) {
    broadcast(output, count, value);
}

void portable_block_fill(const double *input, double *output, size_t block_count, size_t block_length,
                         bool) {
    block_fill(input, output, block_count, block_length);
}

} // namespace

constinit const kernel_set portable_kernels{"portable", portable_one_to_one, portable_broadcast, portable_block_fill,
                                            nullptr};

} // namespace tessolan
