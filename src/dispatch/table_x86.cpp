// SPDX-License-Identifier: MIT
// x86 processors, 32- and 64-bit.
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"

namespace tessolan {

namespace {

constinit const kernel_table_row rows[] = {
    {&avx512_kernels, cpu_avx2 | cpu_avx512},
    {&avx2_kernels, cpu_avx2},
    {&sse2_kernels, cpu_sse2},
    {&portable_kernels, 0},
};

} // namespace

std::span<const kernel_table_row> kernel_table() { return rows; }

} // namespace tessolan
