// SPDX-License-Identifier: MIT
// Processors without vector kernels of their own: the definitions only.
#include "dispatch/kernel_table.h"

namespace tessolan {

namespace {

constinit const kernel_table_row rows[] = {{&portable_kernels, 0}};

} // namespace

std::span<const kernel_table_row> kernel_table() { return rows; }

} // namespace tessolan
