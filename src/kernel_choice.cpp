// SPDX-License-Identifier: MIT
#include "kernel_choice.h"

#include "cpu_features.h"
#include "kernel_table.h"
#include "block_settings.h"
#include "size_classes.h"
#include "update_plan.h"

namespace tessolan {

// Lists the kernel sets this processor can run, all but the portable one also with streaming
// forced, and performs one update through a given choice, planned afresh from settings without
// touching current_plan.
std::vector<kernel_choice> kernel_choices() {
    const unsigned features = detect_cpu_features();
    std::vector<kernel_choice> choices;
    for (const kernel_table_row &row : kernel_table()) {
        // Required 3 with features 1 leaves 2, a missing feature, so the row is skipped.
        if ((row.required & ~features) != 0) {
            continue;
        }
        choices.push_back({row.set, streaming::beyond_caches, row.set->name});
        if (row.set != &portable_kernels) {
            choices.push_back({row.set, streaming::always, std::string(row.set->name) + "_streaming"});
        }
    }
    return choices;
}

void update(const kernel_choice &choice, const double *input, double *output) {
    const bool always = choice.stream == streaming::always;
    // plan_for asks the streaming rule only above inline_elements outputs, so streaming::always
    // changes nothing up to that count.
    const update_plan plan = plan_for(
        settings, [&choice]() -> const kernel_set & { return *choice.set; },
        [always](std::size_t count) { return always || beyond_caches(count); });
    plan.write(input, output, plan);
}

} // namespace tessolan
