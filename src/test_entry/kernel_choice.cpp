// SPDX-License-Identifier: MIT
#include "test_entry/kernel_choice.h"

#include "core/block_settings.h"
#include "core/size_classes.h"
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"
#include "dispatch/update_plan.h"

namespace tessolan {

// Turns the rows of the kernel table that this processor can run into named choices, and maps with
// one of them. A plan is made from the settings in force at that moment, with the set and the
// streaming rule fixed by the choice, and its write function then gets the plan itself as an
// argument. The settings must therefore be in place before an update with a choice.
std::vector<kernel_choice> kernel_choices() {
    const unsigned features = detect_cpu().features;
    std::vector<kernel_choice> choices;
    for (const kernel_table_row &row : kernel_table()) {
        // One lacking feature bit rules a row out: required 0b110 with features 0b010 leaves
        // 0b100.
        if ((row.required & ~features) != 0) {
            continue;
        }
        choices.push_back({row.set, streaming::by_size, row.set->name});
        if (row.set != &portable_kernels) {
            choices.push_back({row.set, streaming::always, std::string(row.set->name) + "_streaming"});
        }
    }
    return choices;
}

update_plan plan_with_choice(const kernel_choice &choice) {
    const bool always = choice.stream == streaming::always;
    return plan_for(
        settings, [&choice](mapping, std::size_t, std::size_t) -> const kernel_set & { return *choice.set; },
        [always](std::size_t count) { return always || beyond_caches(count); });
}

void update_with_choice(const kernel_choice &choice, const double *input, double *output) {
    const update_plan plan = plan_with_choice(choice);
    plan.write(input, output, plan);
}

} // namespace tessolan
