// A set of mapping kernels: one implementation of each of the three
// mappings, all with the semantics of the definitions in output_mapping.h.
// update runs the best set the processor supports; the tests and the
// fuzzer run every set.
#pragma once

#include <cstddef>

namespace tessolan {

struct mapping_kernels {
    const char *name;
    void (*block_fill)(const double *input, double *output, std::size_t block_count, std::size_t block_length,
                       double gain);
    void (*broadcast)(const double *input, double *output, std::size_t count, double gain);
    void (*one_to_one)(const double *input, double *output, std::size_t count, double gain);
};

// The one-element-at-a-time definitions, as a kernel set.
extern const mapping_kernels reference_kernels;

// The kernel sets this processor can run, by index from 0; nullptr past
// the last. The last one is the one update uses.
const mapping_kernels *available_kernels(std::size_t index);

// The set update uses, chosen on first use and cached.
const mapping_kernels &selected_kernels();

} // namespace tessolan
