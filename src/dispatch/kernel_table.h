// SPDX-License-Identifier: MIT
// The kernel sets this build holds, best first, and the one update uses.
#pragma once

#include "core/block_rules.h"
#include "kernels/kernel_set.h"

#include <stddef.h>

namespace tessolan {

struct kernel_table_row {
    const kernel_set *set;
    unsigned required; // cpu_feature bits the set needs
};

// The rows, walked with a range for.
struct kernel_table_rows {
    const kernel_table_row *first;
    size_t count;
    const kernel_table_row *begin() const { return first; }
    const kernel_table_row *end() const { return first + count; }
};

// Best first; the last row needs nothing. kernel_table.cpp holds the rows
// of the compiler's target (kernel_target.h).
kernel_table_rows kernel_table();

// The first set of the table whose features the processor has.
const kernel_set &best_kernel_set(unsigned features);

// The set update takes for a case on this processor: best_kernel_set of
// its features, less those its family's preferences withhold from the case
// (family_preferences.h). The processor is asked on first use and its
// answer cached.
const kernel_set &chosen_kernel_set(mapping map, size_t block_length, size_t count);

} // namespace tessolan
