// SPDX-License-Identifier: MIT
#include "dispatch/update_plan.h"

// The few-element writers pass two-lane vectors between helpers that are
// always inlined. Where the baseline has no vector registers (32-bit x86
// before SSE), GCC warns, at the end of the file, that passing them by value
// changes the ABI; no call in this file crosses an ABI boundary with one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "core/array_overlap.h"
#include "core/exact_product.h"
#include "core/freestanding.h"
#include "core/mapping_definitions.h"
#include "dispatch/few_element_writers.h"


namespace tessolan {

// Within one cache line, so that update reads its writer and counts from one line.
alignas(64) constinit update_plan current_plan{write_nothing, nullptr, 0, 0, 0, false};

void write_nothing(const double *, double *, const update_plan &) {}

namespace {

// --- a few elements: straight-line writers with their counts compiled in
// (few_element_writers.h); one-to-one is blocks of one, broadcast one block.

template <size_t Count> constexpr plan_writer one_to_one_writer() {
    if constexpr (Count == 0) {
        return write_nothing;
    } else {
        return &few_elements::block_fill_of_counts<Count, 1>;
    }
}

template <size_t Count> constexpr plan_writer broadcast_writer() {
    if constexpr (Count == 0) {
        return write_nothing;
    } else {
        return &few_elements::block_fill_of_counts<1, Count>;
    }
}

constexpr size_t few = inline_elements + 1; // table rows: counts 0 .. inline_elements

template <size_t... Count>
constexpr fixed_array<plan_writer, few> one_to_one_writers(index_sequence<Count...>) {
    return {one_to_one_writer<Count>()...};
}

template <size_t... Count>
constexpr fixed_array<plan_writer, few> broadcast_writers(index_sequence<Count...>) {
    return {broadcast_writer<Count>()...};
}

// Block fill's writers indexed by block_length * few + block_count; only
// the pairs with a length of at least two and at most inline_elements
// outputs have one.
template <size_t Index> constexpr plan_writer block_fill_writer() {
    constexpr size_t length = Index / few;
    constexpr size_t count = Index % few;
    if constexpr (length >= 2 && count >= 1 && length * count <= inline_elements) {
        return &few_elements::block_fill_of_counts<count, length>;
    } else {
        return nullptr;
    }
}

template <size_t... Index>
constexpr fixed_array<plan_writer, few * few> block_fill_writers(index_sequence<Index...>) {
    return {block_fill_writer<Index>()...};
}

constinit const auto one_to_one_table = one_to_one_writers(make_index_sequence<few>{});
constinit const auto broadcast_table = broadcast_writers(make_index_sequence<few>{});
constinit const auto block_fill_table = block_fill_writers(make_index_sequence<few * few>{});

// --- more elements: the kernels, unless the arrays overlap -------------------

void many_one_to_one(const double *input, double *output, const update_plan &plan) {
    if (input != output && arrays_overlap(input, plan.count, output, plan.count)) {
        one_to_one(input, output, plan.count);
    } else {
        plan.kernels->one_to_one(input, output, plan.count, plan.stream);
    }
}

void many_broadcast(const double *input, double *output, const update_plan &plan) {
    // The one input is read before anything is written, so overlap is harmless.
    plan.kernels->broadcast(output, plan.count, exact_product(load_bits(input)), plan.stream);
}

void many_block_fill(const double *input, double *output, const update_plan &plan) {
    if (arrays_overlap(input, plan.block_count, output, plan.count)) {
        block_fill(input, output, plan.block_count, plan.block_length);
    } else {
        plan.kernels->block_fill(input, output, plan.block_count, plan.block_length, plan.stream);
    }
}

} // namespace

plan_writer few_element_writer(mapping map, size_t block_count, size_t block_length, size_t count) {
    switch (map) {
    case mapping::block_fill:
        return block_fill_table[block_length * few + block_count];
    case mapping::broadcast:
        return broadcast_table[count];
    case mapping::one_to_one:
        break;
    }
    return one_to_one_table[count];
}

plan_writer many_element_writer(mapping map) {
    switch (map) {
    case mapping::block_fill:
        return many_block_fill;
    case mapping::broadcast:
        return many_broadcast;
    case mapping::one_to_one:
        break;
    }
    return many_one_to_one;
}

} // namespace tessolan
