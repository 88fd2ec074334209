// SPDX-License-Identifier: MIT
// The kernel sets this build holds, best first, and the one update uses.
#pragma once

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

// best_kernel_set for this processor: chosen on first use and cached.
const kernel_set &chosen_kernel_set();

} // namespace tessolan
