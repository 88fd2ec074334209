// SPDX-License-Identifier: MIT
// Names an inner loop's body for the machine-code analyser that models the
// kernels on processors this build never runs on (bench/model_roofline.py):
// in a build configured with TESSOLAN_LOOP_MARKERS=ON, each marked body is
// a named region of the assembly, with the output elements one pass of it
// writes; in every other build the markers are empty, so the shipped
// library's code is the same as without them.
#pragma once

#if defined(TESSOLAN_LOOP_MARKERS)
#if defined(__aarch64__)
#define TESSOLAN_LOOP_COMMENT "//"
#else
#define TESSOLAN_LOOP_COMMENT "#"
#endif
// name: a string literal; elements and variant: constants known when compiling.
#define TESSOLAN_LOOP_BEGIN(name, elements, variant)                                                            \
    __asm__ volatile(TESSOLAN_LOOP_COMMENT " LLVM-MCA-BEGIN " name " %c0 %c1" ::"i"(elements), "i"(variant))
#define TESSOLAN_LOOP_END(name, elements, variant)                                                              \
    __asm__ volatile(TESSOLAN_LOOP_COMMENT " LLVM-MCA-END " name " %c0 %c1" ::"i"(elements), "i"(variant))
#else
#define TESSOLAN_LOOP_BEGIN(name, elements, variant) ((void)0)
#define TESSOLAN_LOOP_END(name, elements, variant) ((void)0)
#endif
