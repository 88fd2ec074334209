// SPDX-License-Identifier: MIT
// What update does, with the kernel set and the streaming rule left open:
// the exported update takes the chosen set and streams beyond the caches;
// the tests' entry names both (kernel_choice.h).
//
// Everything the kernel sets share is settled here, once, before any of
// them runs: the element count, which mapping applies (blocks of one are
// one-to-one), arrays that overlap (other than one-to-one in place: those
// take the one-element-at-a-time definitions), and outputs of a few
// elements, written inline. The kernels see only their precondition
// (kernel_set.h).
#pragma once

#include "array_overlap.h"
#include "block_settings.h"
#include "element_count.h"
#include "float_inputs.h"
#include "gain_product.h"
#include "kernel_set.h"
#include "mapping_definitions.h"
#include "size_classes.h"

#include <cstddef>
#include <cstdint>

namespace tessolan {

enum class mapping { block_fill, broadcast, one_to_one };

namespace update_steps {

// Block fill of a few elements: the definition, with the common short
// block lengths known at compile time.
template <std::size_t Length>
inline void few_fixed_blocks(const double *input, double *output, std::size_t block_count, double gain) {
    for (std::size_t i = 0; i < block_count; ++i) {
        const double value = times_gain(input[i], gain);
        for (std::size_t k = 0; k < Length; ++k) {
            output[i * Length + k] = value;
        }
    }
}

// A function of its own, reached by a jump: its loops need registers that
// update would otherwise save and restore on every call, whatever the mapping.
[[gnu::noinline]] inline void few_blocks(const double *input, double *output, std::size_t block_count,
                                         std::size_t block_length, double gain) {
    switch (block_length) {
    case 2:
        few_fixed_blocks<2>(input, output, block_count, gain);
        return;
    case 3:
        few_fixed_blocks<3>(input, output, block_count, gain);
        return;
    case 4:
        few_fixed_blocks<4>(input, output, block_count, gain);
        return;
    default:
        block_fill(input, output, block_count, block_length, gain);
        return;
    }
}

// More than a few elements: the kernels, asked for only here, unless the
// arrays overlap.
template <class KernelSource, class StreamingRule>
[[gnu::noinline]] void map_many(KernelSource kernels_source, StreamingRule streams, mapping map,
                                std::size_t block_count, std::size_t block_length, std::size_t count,
                                const double *input, double *output, double gain) {
    const kernel_set &kernels = kernels_source();
    const bool stream = streams(count);
    switch (map) {
    case mapping::block_fill:
        if (arrays_overlap(input, block_count, output, count)) {
            block_fill(input, output, block_count, block_length, gain);
        } else {
            kernels.block_fill(input, output, block_count, block_length, gain, stream);
        }
        return;
    case mapping::broadcast:
        // The one input is read before anything is written, so overlap is harmless.
        kernels.fill(output, count, times_gain(input[0], gain), stream);
        return;
    case mapping::one_to_one:
        if (input != output && arrays_overlap(input, count, output, count)) {
            one_to_one(input, output, count, gain);
        } else {
            kernels.one_to_one(input, output, count, gain, stream);
        }
        return;
    }
}

// A few elements: the definitions, inline.
[[gnu::always_inline]] inline void map_few(mapping map, std::size_t block_count, std::size_t block_length,
                                           std::size_t count, const double *input, double *output, double gain) {
    switch (map) {
    case mapping::block_fill:
        few_blocks(input, output, block_count, block_length, gain);
        return;
    case mapping::broadcast:
        broadcast(input, output, count, gain);
        return;
    case mapping::one_to_one:
        one_to_one(input, output, count, gain);
        return;
    }
}

} // namespace update_steps

// Reads the settings and writes the outputs they call for, under an
// Environment: host_float_environment, or for the tests' entry a guard
// that does nothing.
template <class Environment, class KernelSource, class StreamingRule>
inline void map_outputs(KernelSource kernels_source, StreamingRule streams, const double *input, double *output) {
    const block_settings current = settings;
    const std::size_t count = element_count(current.block_count, current.block_length);
    if (count == 0) {
        return;
    }
    // Block fill needs both counts positive, not just their product.
    if (current.mode == mode_block_fill && (current.block_count < 0 || current.block_length < 0)) {
        return;
    }
    // With a positive product and no negative count in block fill, the
    // counts as unsigned are right wherever they are used.
    const auto block_count = static_cast<std::size_t>(static_cast<std::uint32_t>(current.block_count));
    const auto block_length = static_cast<std::size_t>(static_cast<std::uint32_t>(current.block_length));
    // One copy of each input is the same writes as one-to-one.
    const mapping map = current.mode == mode_block_fill ? (block_length == 1 ? mapping::one_to_one : mapping::block_fill)
                        : current.mode == mode_broadcast ? mapping::broadcast
                                                         : mapping::one_to_one;
    const double gain = single_precision_gain;
    if (count > inline_elements) {
        const Environment environment;
        update_steps::map_many(kernels_source, streams, map, block_count, block_length, count, input, output, gain);
        return;
    }
    // A guard that is idle for ordinary inputs is skipped when the few
    // inputs read are ordinary, which costs less than asking the processor.
    if constexpr (Environment::idle_for_ordinary_inputs) {
        const std::size_t inputs_read = map == mapping::broadcast    ? 1
                                        : map == mapping::block_fill ? block_count
                                                                     : count;
        if (!any_subnormal_or_signalling_nan(input, inputs_read)) {
            update_steps::map_few(map, block_count, block_length, count, input, output, gain);
            return;
        }
    }
    const Environment environment;
    update_steps::map_few(map, block_count, block_length, count, input, output, gain);
}

} // namespace tessolan
