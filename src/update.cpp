// SPDX-License-Identifier: MIT
// The exported operation that maps inputs to outputs, as the last
// initialize planned it.
#include "tessolan.h"

#include "update_plan.h"

extern "C" TESSOLAN_API void update(const double *input, double *output) {
    const tessolan::update_plan &plan = tessolan::current_plan;
    plan.write(input, output, plan);
}
