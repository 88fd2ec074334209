// SPDX-License-Identifier: MIT
#include "kernel_choice.h"

#include "cpu_features.h"
#include "kernel_table.h"
#include "update_body.h"

namespace tessolan {

std::vector<kernel_choice> kernel_choices() {
    const unsigned features = detect_cpu_features();
    std::vector<kernel_choice> choices;
    for (const kernel_table_row &row : kernel_table()) {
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

namespace {

// The tests set the environment themselves.
struct unguarded {
    static constexpr bool idle_for_ordinary_inputs = false;
    unguarded() {} // user-provided: a guard that is never used draws no warning
};

} // namespace

void update(const kernel_choice &choice, const double *input, double *output) {
    const bool always = choice.stream == streaming::always;
    map_outputs<unguarded>([&choice]() -> const kernel_set & { return *choice.set; },
                           [always](std::size_t count) { return always || beyond_caches(count); }, input, output);
}

} // namespace tessolan
