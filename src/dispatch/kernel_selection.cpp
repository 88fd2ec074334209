// SPDX-License-Identifier: MIT
// Choosing the kernel set. Nothing runs at load: the processor is asked by
// the first initialize whose settings need a kernel, and what it answered
// kept in a constant-initialised word.
#include "dispatch/cpu_features.h"
#include "dispatch/family_preferences.h"
#include "dispatch/kernel_table.h"

namespace tessolan {

namespace {

// The features in the low byte, the family in the next, and asked_bit
// once the processor has been asked. Read and written with relaxed atomic
// accesses: initialize never overlaps another call, so they only keep the
// compiler from tearing them.
constexpr unsigned asked_bit = 1U << 31;
constinit unsigned detected = 0;

unsigned detected_processor() {
    unsigned word = __atomic_load_n(&detected, __ATOMIC_RELAXED);
    if (word == 0) {
        // initialize never overlaps another call, so nothing races here.
        const cpu_description cpu = detect_cpu();
        word = asked_bit | (static_cast<unsigned>(family_of(cpu.identity)) << 8) | (cpu.features & 0xFFU);
        __atomic_store_n(&detected, word, __ATOMIC_RELAXED);
    }
    return word;
}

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

const kernel_set &chosen_kernel_set(mapping map, size_t block_length, size_t count) {
    const unsigned word = detected_processor();
    const unsigned features = word & 0xFFU;
    const auto family = static_cast<processor_family>((word >> 8) & 0xFFU);
    return best_kernel_set(features & ~withheld_features(family, map, block_length, count));
}

} // namespace tessolan
