// SPDX-License-Identifier: MIT
#include "dispatch/update_plan.h"

#include "core/array_overlap.h"
#include "core/exact_product.h"
#include "core/mapping_definitions.h"

#include <array>
#include <utility>

namespace tessolan {

// On a cache line of its own, which nothing else written shares.
alignas(64) constinit update_plan current_plan{write_nothing, nullptr, 0, 0, 0, false};

void write_nothing(const double *, double *, const update_plan &) {}

namespace {

// --- a few elements: the definitions with their counts compiled in, so
// that they unroll into straight-line code -----------------------------------

template <std::size_t Count> void one_to_one_few(const double *input, double *output, const update_plan &) {
    one_to_one(input, output, Count);
}

template <std::size_t Count> void broadcast_few(const double *input, double *output, const update_plan &) {
    fill(output, Count, exact_product(load_bits(input)));
}

template <std::size_t BlockCount, std::size_t BlockLength>
void block_fill_few(const double *input, double *output, const update_plan &) {
    block_fill(input, output, BlockCount, BlockLength);
}

constexpr std::size_t few = inline_elements + 1; // table rows: counts 0 .. inline_elements

template <std::size_t... Count>
constexpr std::array<plan_writer, few> one_to_one_writers(std::index_sequence<Count...>) {
    return {&one_to_one_few<Count>...};
}

template <std::size_t... Count>
constexpr std::array<plan_writer, few> broadcast_writers(std::index_sequence<Count...>) {
    return {&broadcast_few<Count>...};
}

// Block fill's writers indexed by block_length * few + block_count; only
// the pairs with a length of at least two and at most inline_elements
// outputs have one.
template <std::size_t Index> constexpr plan_writer block_fill_writer() {
    constexpr std::size_t length = Index / few;
    constexpr std::size_t count = Index % few;
    if constexpr (length >= 2 && count >= 1 && length * count <= inline_elements) {
        return &block_fill_few<count, length>;
    } else {
        return nullptr;
    }
}

template <std::size_t... Index>
constexpr std::array<plan_writer, few * few> block_fill_writers(std::index_sequence<Index...>) {
    return {block_fill_writer<Index>()...};
}

constinit const auto one_to_one_table = one_to_one_writers(std::make_index_sequence<few>{});
constinit const auto broadcast_table = broadcast_writers(std::make_index_sequence<few>{});
constinit const auto block_fill_table = block_fill_writers(std::make_index_sequence<few * few>{});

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
    plan.kernels->fill(output, plan.count, exact_product(load_bits(input)), plan.stream);
}

void many_block_fill(const double *input, double *output, const update_plan &plan) {
    if (arrays_overlap(input, plan.block_count, output, plan.count)) {
        block_fill(input, output, plan.block_count, plan.block_length);
    } else {
        plan.kernels->block_fill(input, output, plan.block_count, plan.block_length, plan.stream);
    }
}

} // namespace

plan_writer few_element_writer(mapping map, std::size_t block_count, std::size_t block_length, std::size_t count) {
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
