// SPDX-License-Identifier: MIT
// What the update plan holds, as its writers receive it: the writer update
// jumps to, the kernel set and the counts. The plan is worked out on the
// dispatch side (dispatch/update_plan.h); a kernel set's own few-element
// writer is one of its writers, so the record is declared here, below both.
#pragma once

#include <stddef.h>

namespace tessolan {

struct kernel_set;
struct update_plan;

using plan_writer = void (*)(const double *input, double *output, const update_plan &plan);

struct update_plan {
    plan_writer write;
    const kernel_set *kernels;
    size_t block_count;
    size_t block_length;
    size_t count;
    bool stream;
};

} // namespace tessolan
