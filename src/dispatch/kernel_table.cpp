// SPDX-License-Identifier: MIT
// The table of the compiler's target: its vector sets best first, then the
// definitions. The one list of the sets: the build, the benchmarks and the
// tests read their names from these rows (cmake/TessolanKernelSets.cmake),
// so each stays one line, "{&<set>_kernels, <features>},", under its
// family's #if.
#include "dispatch/kernel_table.h"

#include "dispatch/cpu_features.h"
#include "kernels/kernel_target.h"

namespace tessolan {

namespace {

constinit const kernel_table_row rows[] = {
#if TESSOLAN_X86_KERNELS
    {&avx512_kernels, cpu_avx2 | cpu_avx512},
    {&avx2_kernels, cpu_avx2},
    {&sse2_kernels, cpu_sse2},
#elif TESSOLAN_ARM64_KERNELS
    {&neon_kernels, 0},
#endif
    {&portable_kernels, 0},
};

} // namespace

kernel_table_rows kernel_table() { return {rows, sizeof rows / sizeof rows[0]}; }

} // namespace tessolan
