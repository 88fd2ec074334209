// SPDX-License-Identifier: MIT
// Choosing the kernel set. Nothing runs at load: the processor is asked on
// the first update that needs a kernel, and the choice kept in a
// constant-initialised pointer.
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"

#include <atomic>

namespace tessolan {

namespace {

constinit std::atomic<const kernel_set *> chosen{nullptr};

} // namespace

const kernel_set &best_kernel_set(unsigned features) {
    for (const kernel_table_row &row : kernel_table()) {
        if ((row.required & ~features) == 0) {
            return *row.set;
        }
    }
    return portable_kernels;
}

const kernel_set &chosen_kernel_set() {
    const kernel_set *set = chosen.load(std::memory_order_relaxed);
    if (set == nullptr) {
        // Racing first calls choose and store the same pointer.
        set = &best_kernel_set(detect_cpu_features());
        chosen.store(set, std::memory_order_relaxed);
    }
    return *set;
}

} // namespace tessolan
