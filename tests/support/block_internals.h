// SPDX-License-Identifier: MIT
// The tests' way into the block's internals: its kernel sets, the set
// initialize chooses, the stored settings, the element count and the
// footprint, for the kernel tests, the element-count test, the fuzzer and
// the seed replay. Tests of one internal piece include that piece's header
// instead: the conversion of a parameter, the detection of the processor's
// features, and the vector-state test's named kernel sets.
#pragma once

#include "core/block_settings.h"
#include "core/block_rules.h"
#include "test_entry/kernel_choice.h"
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"
#include "kernels/kernel_target.h"
#include "dispatch/update_plan.h"
#include "support/reference_model.h"
#include "support/size_class_shapes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace tessolan_test {

// A kernel set with its streaming choice, named for test output.
using tessolan::kernel_choice;

// Every kernel set this processor can run, each also streaming always.
inline std::vector<kernel_choice> every_kernel_choice() { return tessolan::kernel_choices(); }

inline const char *name_of(const kernel_choice &choice) { return choice.name.c_str(); }

// update as the export runs it, but with the choice's kernel set and streaming.
using tessolan::update_with_choice;

// The set the exported update uses.
inline const char *chosen_kernel_set_name() { return tessolan::chosen_kernel_set().name; }

// The features this processor has, by what the compiler's runtime says of
// it (and of the system's support for its registers), independently of the
// block's own detection.
inline unsigned features_by_compiler_runtime() {
    unsigned features = 0;
#if TESSOLAN_X86_KERNELS
    __builtin_cpu_init();
    features |= __builtin_cpu_supports("sse2") ? tessolan::cpu_sse2 : 0U;
    features |= __builtin_cpu_supports("avx2") ? tessolan::cpu_avx2 : 0U;
    features |= __builtin_cpu_supports("avx512f") ? tessolan::cpu_avx512 : 0U;
#endif
    return features;
}

// The set initialize should choose: the one TESSOLAN_EXPECTED_KERNEL_SET names
// (the emulated processor runs set it), or else the first of the table whose
// features the compiler's runtime says this processor has.
inline const char *expected_kernel_set_name() {
    if (const char *named = std::getenv("TESSOLAN_EXPECTED_KERNEL_SET"); named != nullptr) {
        return named;
    }
    const unsigned features = features_by_compiler_runtime();
    for (const tessolan::kernel_table_row &row : tessolan::kernel_table()) {
        if ((row.required & ~features) == 0) {
            return row.set->name;
        }
    }
    return "none";
}

// Settings for every writer the update plan chooses, as the plan itself
// chooses them: the size-class settings, each kept when plan_for gives a
// writer and count (for more than a few elements, a writer) that no earlier
// setting got, with any kernel set of the table. A writer added to the plan
// or to a kernel set is run by the tests that use these, unlisted.
inline std::vector<std::array<double, 3>> plan_writer_shapes() {
    std::vector<std::array<double, 3>> shapes;
    std::set<std::pair<tessolan::plan_writer, std::size_t>> seen;
    for (const std::array<double, 3> &params : size_class_shapes()) {
        const tessolan::block_settings settings{static_cast<std::int32_t>(params[0]),
                                                static_cast<std::int32_t>(params[1]),
                                                static_cast<std::int32_t>(params[2])};
        bool first = false;
        for (const tessolan::kernel_table_row &row : tessolan::kernel_table()) {
            const tessolan::update_plan plan = tessolan::plan_for(
                settings, [&row]() -> const tessolan::kernel_set & { return *row.set; },
                [](std::size_t) { return false; });
            const std::size_t count = plan.count > tessolan::inline_elements ? 0 : plan.count;
            first = seen.insert({plan.write, count}).second || first;
        }
        if (first) {
            shapes.push_back(params);
        }
    }
    return shapes;
}

// The settings as the last initialize stored them.
inline model_settings stored_settings() {
    return {tessolan::settings.mode, tessolan::settings.block_length, tessolan::settings.block_count};
}

// The block's element count for two settings.
inline std::size_t block_element_count(std::int32_t block_length, std::int32_t block_count) {
    return tessolan::element_count(block_length, block_count);
}

// What update reads and writes for three settings, by the block's rule.
inline tessolan::footprint block_footprint(std::int32_t mode, std::int32_t block_length, std::int32_t block_count) {
    return tessolan::footprint_of(mode, block_length, block_count);
}

} // namespace tessolan_test
