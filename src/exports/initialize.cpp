// SPDX-License-Identifier: MIT
// The exported operation that configures the block.
#include "tessolan.h"

#include "core/block_rules.h"
#include "core/block_settings.h"
#include "core/exact_product.h"
#include "core/size_classes.h"
#include "dispatch/kernel_table.h"
#include "dispatch/update_plan.h"

extern "C" TESSOLAN_API void initialize(const double *params, double *result) {
    using namespace tessolan;
    // Parameter 1 feeds block_length and parameter 2 feeds block_count.
    settings.mode = to_setting_bits(load_bits(params));
    settings.block_length = to_setting_bits(load_bits(params + 1));
    settings.block_count = to_setting_bits(load_bits(params + 2));
    current_plan = plan_for(settings, chosen_kernel_set, beyond_caches);
    constexpr uint64_t one = 0x3FF0'0000'0000'0000ULL; // 1.0
    store_bits(result, one);
}
