// SPDX-License-Identifier: MIT
// Choosing the kernel set. Nothing runs at load: the processor is asked by
// the first initialize whose settings need a kernel, and the choice kept in
// a constant-initialised pointer.
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"

namespace tessolan {

namespace {

// Read and written with relaxed atomic accesses: initialize never
// overlaps another call, so they only keep the compiler from tearing them.
constinit const kernel_set *chosen = nullptr;

} // namespace

const kernel_set &best_kernel_set(unsigned features) {
    // The last row, the definitions, needs nothing: it is where the search ends.
    const kernel_table_rows rows = kernel_table();
    for (size_t i = 0; i + 1 < rows.count; ++i) {
        if ((rows.first[i].required & ~features) == 0) {
            return *rows.first[i].set;
        }
    }
    return *rows.first[rows.count - 1].set;
}

const kernel_set &chosen_kernel_set() {
    const kernel_set *set = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (set == nullptr) {
        set = &best_kernel_set(detect_cpu_features());
        __atomic_store_n(&chosen, set, __ATOMIC_RELAXED);
    }
    return *set;
}

} // namespace tessolan
