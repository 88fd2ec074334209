// SPDX-License-Identifier: MIT
// What the compiler's target is, and so which vector kernel sets it can
// hold, read from the compiler's own predefined macros (MSVC's included),
// so that any toolchain (whatever it tells the build system about the
// processor) gets its family's kernels. Every kernel file is compiled for
// every target and is empty where its family's macro is 0; the table
// (kernel_table.cpp), the detection of the processor's features and the
// benchmarks follow the same macros. cmake/TessolanCompilerTarget.cmake
// reads the same for the build.
#pragma once

// 32- or 64-bit x86.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define TESSOLAN_TARGETS_X86 1
#else
#define TESSOLAN_TARGETS_X86 0
#endif

// 64-bit ARM, where NEON is always present.
#if defined(__aarch64__) || defined(_M_ARM64)
#define TESSOLAN_TARGETS_ARM64 1
#else
#define TESSOLAN_TARGETS_ARM64 0
#endif

// The x86 sets use the compilers' per-function target attribute and their
// CPUID header.
#if TESSOLAN_TARGETS_X86 && (defined(__GNUC__) || defined(__clang__))
#define TESSOLAN_X86_KERNELS 1
#else
#define TESSOLAN_X86_KERNELS 0
#endif

#define TESSOLAN_ARM64_KERNELS TESSOLAN_TARGETS_ARM64
