// SPDX-License-Identifier: MIT
// 64-bit ARM, where NEON is always present.
#include "dispatch/kernel_table.h"

namespace tessolan {

namespace {

constinit const kernel_table_row rows[] = {
    {&neon_kernels, 0},
    {&portable_kernels, 0},
};

} // namespace

std::span<const kernel_table_row> kernel_table() { return rows; }

} // namespace tessolan
