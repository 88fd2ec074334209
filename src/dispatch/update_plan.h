// SPDX-License-Identifier: MIT
// How update writes for the current settings, worked out once by
// initialize: the writer function for the mapping and its size, and what
// that writer needs. update itself is one load and a jump.
//
// Everything the writers share is settled here, once per initialize: the
// element count, which mapping applies (blocks of one are one-to-one),
// whether a block fill writes at all, and, for more than a few elements,
// the kernel set and whether to stream. A writer of a few elements has its
// counts compiled in (few_element_writers.h), or is the kernel set's own
// for one-to-one; the writers of many take the definitions where the arrays
// overlap (other than one-to-one exactly in place, and broadcast, which
// reads its one input before writing) and the kernel set otherwise, so the
// kernels see only their precondition (kernel_set.h).
#pragma once

#include "core/block_rules.h"
#include "core/block_settings.h"
#include "core/size_classes.h"
#include "kernels/kernel_set.h"
#include "kernels/update_plan_record.h"

#include <stddef.h>
#include <stdint.h>

namespace tessolan {

// The writer of settings that write nothing, and of the settings at load.
void write_nothing(const double *input, double *output, const update_plan &plan);

// The writer of count <= inline_elements outputs of a mapping, its counts compiled in.
plan_writer few_element_writer(mapping map, size_t block_count, size_t block_length, size_t count);

// The writer of more outputs, through the plan's kernel set.
plan_writer many_element_writer(mapping map);

// The plan the exported update follows: constant-initialised to write
// nothing, so that loading runs no code; replaced by every initialize.
extern update_plan current_plan;

// The plan for these settings. kernels(map, block_length, count) gives the
// kernel set for the case, asked whenever anything is written, and streams(count) whether to write with
// non-temporal stores, asked for more than inline_elements outputs.
template <class KernelSource, class StreamingRule>
update_plan plan_for(const block_settings &current, KernelSource kernels, StreamingRule streams) {
    const update_plan nothing{write_nothing, nullptr, 0, 0, 0, false};
    const size_t count = footprint_of(current.mode, current.block_length, current.block_count).outputs;
    if (count == 0) {
        return nothing;
    }
    // With outputs to write, the counts as unsigned are right wherever they
    // are used (block fill writes only when both are positive).
    const auto block_count = static_cast<size_t>(static_cast<uint32_t>(current.block_count));
    const auto block_length = static_cast<size_t>(static_cast<uint32_t>(current.block_length));
    // One copy of each input is the same writes as one-to-one.
    const mapping by_mode = mapping_of(current.mode);
    const mapping map = by_mode == mapping::block_fill && block_length == 1 ? mapping::one_to_one : by_mode;
    const kernel_set &set = kernels(map, block_length, count);
    if (count > inline_elements) {
        return {many_element_writer(map), &set, block_count, block_length, count, streams(count)};
    }
    const plan_writer few =
        map == mapping::one_to_one && count > few_in_wide_registers && set.one_to_one_in_registers != nullptr
            ? set.one_to_one_in_registers
            : few_element_writer(map, block_count, block_length, count);
    return {few, &set, block_count, block_length, count, false};
}

} // namespace tessolan
