// SPDX-License-Identifier: MIT
// Choosing the kernel set. Nothing runs at load: the processor is asked by
// the first initialize whose settings need a kernel, and the choice kept in
// a constant-initialised pointer.
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"

#include <atomic>

namespace tessolan {

namespace {

constinit std::atomic<const kernel_set *> chosen{nullptr};

} // namespace

const kernel_set &best_kernel_set(unsigned features) {
    // The last row, the definitions, needs nothing: it is where the search ends.
    const std::span<const kernel_table_row> rows = kernel_table();
    for (const kernel_table_row &row : rows.first(rows.size() - 1)) {
        if ((row.required & ~features) == 0) {
            return *row.set;
        }
    }
    return *rows.back().set;
}

const kernel_set &chosen_kernel_set() {
    const kernel_set *set = chosen.load(std::memory_order_relaxed);
    if (set == nullptr) {
        // initialize never overlaps another call, so nothing races here.
        set = &best_kernel_set(detect_cpu_features());
        chosen.store(set, std::memory_order_relaxed);
    }
    return *set;
}

} // namespace tessolan
