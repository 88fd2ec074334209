// SPDX-License-Identifier: MIT
// The exported operation that configures the block.
#include "tessolan.h"

#include "block_settings.h"
#include "host_float_environment.h"
#include "to_setting.h"

extern "C" TESSOLAN_API void initialize(const double *params, double *result) {
    using namespace tessolan;
    const host_float_environment guard; // the comparisons trap on a NaN where the host unmasks invalid
    // Parameter 1 feeds block_length and parameter 2 feeds block_count.
    settings.mode = to_setting(params[0]);
    settings.block_length = to_setting(params[1]);
    settings.block_count = to_setting(params[2]);
    *result = 1.0;
}
