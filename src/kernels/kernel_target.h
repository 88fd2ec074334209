// SPDX-License-Identifier: MIT
// Which vector kernel sets the compiler's target can hold, read from the
// compiler's own predefined macros, so that any toolchain (whatever it
// tells the build system about the processor) gets its family's kernels.
// Every kernel file is compiled for every target and is empty where its
// family's macro is 0; the table (kernel_table.cpp) follows the same macros.
#pragma once

// The x86 sets use the compilers' per-function target attribute.
#if (defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)) &&                        \
    (defined(__GNUC__) || defined(__clang__))
#define TESSOLAN_X86_KERNELS 1
#else
#define TESSOLAN_X86_KERNELS 0
#endif

// 64-bit ARM, where NEON is always present.
#if defined(__aarch64__) || defined(_M_ARM64)
#define TESSOLAN_ARM64_KERNELS 1
#else
#define TESSOLAN_ARM64_KERNELS 0
#endif
