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

// Kernel sets for wider x86 vector units (x86-64 builds outside Windows).
// The streaming variants use non-temporal stores at every size, so that
// the tests and the fuzzer reach those paths with small arrays.
extern const mapping_kernels avx2_kernels;
extern const mapping_kernels avx2_streaming_kernels;
extern const mapping_kernels avx512_kernels;
extern const mapping_kernels avx512_streaming_kernels;

// The kernel sets this processor can run, best last; nullptr past the
// last. update uses the last.
const mapping_kernels *available_kernels(std::size_t index);

// Every kernel set this processor can run, the test-only variants
// included; nullptr past the last.
const mapping_kernels *kernel_variant(std::size_t index);

// The set update uses, chosen on first use and cached.
const mapping_kernels &selected_kernels();

} // namespace tessolan
