// SPDX-License-Identifier: MIT
// A kernel set: the fast loops of the three mappings for one instruction
// set, with the semantics of the definitions in mapping_definitions.h, and
// the set's own writer of one-to-one for a few elements.
//
// The update plan settles everything the sets share before it calls one,
// so every kernel but one_to_one_in_registers may assume:
//   - more than inline_elements outputs, at most INT32_MAX of them;
//   - block fill: block_count >= 1 and block_length >= 2 (blocks of one
//     are mapped as one-to-one);
//   - the output does not overlap the input, except that one-to-one may
//     run exactly in place (input == output);
//   - stream says whether to write with non-temporal stores, which bypass
//     the caches; a kernel may ignore it.
// Every kernel returns with the upper halves of the vector registers clean,
// and none executes a floating-point instruction on a value.
#pragma once

#include "kernels/update_plan_record.h"

#include <stddef.h>
#include <stdint.h>

namespace tessolan {

struct kernel_set {
    const char *name;
    // The product of input[j] to output[j], 0 <= j < count.
    void (*one_to_one)(const double *input, double *output, size_t count, bool stream);
    // value's bits to output[0 .. count-1] (broadcast: the product of input[0]).
    void (*broadcast)(double *output, size_t count, uint64_t value, bool stream);
    // The product of input[i] to output[i*block_length .. +block_length-1].
    void (*block_fill)(const double *input, double *output, size_t block_count, size_t block_length,
                       bool stream);
    // The update plan's writer of one-to-one for few_in_wide_registers + 1
    // .. inline_elements outputs (plan.count), any arrays; null where the
    // definitions with their counts compiled in are as fast.
    plan_writer one_to_one_in_registers;
};

// The one-element-at-a-time definitions as a set, for any processor.
extern const kernel_set portable_kernels;

// The vector sets, each defined where the compiler targets its family
// (kernel_target.h) and listed, best first, in the kernel table
// (dispatch/kernel_table.cpp).
extern const kernel_set sse2_kernels;
extern const kernel_set avx2_kernels;
extern const kernel_set avx512_kernels;
extern const kernel_set neon_kernels;

} // namespace tessolan
