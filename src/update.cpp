// SPDX-License-Identifier: MIT
// The exported operation that maps inputs to outputs.
#include "tessolan.h"

#include "host_float_environment.h"
#include "kernel_table.h"
#include "size_classes.h"
#include "update_body.h"

extern "C" TESSOLAN_API void update(const double *input, double *output) {
    using namespace tessolan;
    map_outputs<host_float_environment>([]() -> const kernel_set & { return chosen_kernel_set(); }, beyond_caches,
                                        input, output);
}
