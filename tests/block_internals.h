// The tests' one way into the block's internals: its kernel sets, the set
// update chooses, the stored settings and the element count. The unit
// tests, the fuzzer and the seed replay reach them only through here.
#pragma once

#include "block_settings.h"
#include "element_count.h"
#include "kernel_tuning.h"
#include "mapping_kernels.h"
#include "reference_model.h"
#include "update_with.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessolan_test {

using kernel_set = const tessolan::mapping_kernels *;

// Every kernel set this processor can run, test-only variants included.
inline std::vector<kernel_set> every_kernel_set() {
    std::vector<kernel_set> sets;
    for (std::size_t k = 0; tessolan::kernel_variant(k) != nullptr; ++k) {
        sets.push_back(tessolan::kernel_variant(k));
    }
    return sets;
}

inline const char *name_of(kernel_set set) { return set->name; }

// update as the export runs it, but with the given kernel set.
inline void update_with(kernel_set set, const double *input, double *output) {
    tessolan::update_with(*set, input, output);
}

// The set the exported update uses.
inline const char *chosen_kernel_set_name() { return tessolan::selected_kernels().name; }

// The set update should choose, worked out from what the compiler's runtime
// says of this processor (and of the system's support for its registers),
// independently of the block's own detection.
inline const char *expected_kernel_set_name() {
#if defined(TESSOLAN_X86_KERNELS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) {
        return "avx512";
    }
    if (__builtin_cpu_supports("avx2")) {
        return "avx2";
    }
#endif
    return "reference";
}

// The settings as the last initialize stored them.
inline model_settings stored_settings() {
    return {tessolan::settings.mode, tessolan::settings.block_length, tessolan::settings.block_count};
}

// The block's element count for two settings.
inline std::size_t block_element_count(std::int32_t block_count, std::int32_t block_length) {
    return tessolan::element_count(block_count, block_length);
}

} // namespace tessolan_test
