// SPDX-License-Identifier: MIT
// The update plan's writers of a few outputs, their counts compiled in:
// straight-line code that loads every input first, in pairs, takes each
// pair's product once, and then stores every output, in pairs.
//
// Reading everything before writing anything gives the ascending
// definitions' result unless an input lies where the definitions write an
// earlier output before reading it. That takes the input within a few
// elements below the output, or inside the output's first blocks: one
// unsigned comparison of the arrays' distance finds it, and the
// definitions then write. A single block reads its one input before
// writing, so broadcast and a block fill of one block have no such case.
//
// Written with the compilers' generic vectors of two 64-bit lanes, on the
// compiler's baseline target: SSE2 on x86-64 and NEON on 64-bit ARM, pairs
// of integer registers where there are no vector registers.
#pragma once

#include "core/exact_product.h"
#include "core/freestanding.h"
#include "core/mapping_definitions.h"
#include "kernels/lane_product.h"
#include "kernels/update_plan_record.h"

#include <stddef.h>
#include <stdint.h>

namespace tessolan::few_elements {

typedef uint64_t pair __attribute__((vector_size(16)));

// Two elements in one 16-byte access where the baseline has 16-byte vector
// registers; element by element elsewhere, where a compiler may make a
// 16-byte copy to or from an address of unknown alignment a call to
// memcpy, which the block does not link (64-bit RISC-V).
#if defined(__SSE2__) || defined(__ARM_NEON)
[[gnu::always_inline]] inline pair load_pair(const double *p) {
    pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store_pair(double *p, pair v) { __builtin_memcpy(p, &v, sizeof v); }
#else
[[gnu::always_inline]] inline pair load_pair(const double *p) { return pair{load_bits(p), load_bits(p + 1)}; }

[[gnu::always_inline]] inline void store_pair(double *p, pair v) {
    store_bits(p, v[0]);
    store_bits(p + 1, v[1]);
}
#endif

// The rare layouts, out of line (the plan holds the same counts).
[[gnu::noinline]] inline void one_to_one_by_definition(const double *input, double *output, const update_plan &plan) {
    tessolan::one_to_one(input, output, plan.count);
}

[[gnu::noinline]] inline void block_fill_by_definition(const double *input, double *output, const update_plan &plan) {
    tessolan::block_fill(input, output, plan.block_count, plan.block_length);
}

// Whether reading every input before writing could differ from the
// definitions for BlockCount inputs of BlockLength outputs each: input i
// (i >= 1) is read after outputs 0 .. i*BlockLength-1 are written, so
// the byte distance input - output must not lie in
// (-BlockCount*8, (BlockCount-1)*(BlockLength-1)*8).
template <size_t BlockCount, size_t BlockLength>
[[gnu::always_inline]] inline bool reads_follow_writes(const double *input, const double *output) {
    constexpr uintptr_t below = BlockCount * sizeof(double) - 1;
    constexpr uintptr_t span = below + (BlockCount - 1) * (BlockLength - 1) * sizeof(double);
    return reinterpret_cast<uintptr_t>(input) - reinterpret_cast<uintptr_t>(output) + below < span;
}

// Outputs q and q+1 of BlockLength copies of each product, from the
// products of the input pairs: one input's product in both lanes, or two
// consecutive inputs' products, which straddle two pairs when the first is odd.
template <size_t BlockLength, size_t Q> [[gnu::always_inline]] inline pair outputs_at(const pair *products) {
    constexpr size_t first = Q / BlockLength;
    constexpr size_t second = (Q + 1) / BlockLength;
    const pair here = products[first / 2];
    if constexpr (first == second) {
        // As four 32-bit lanes, which compilers shuffle in one instruction
        // into another register.
        typedef uint32_t quarters __attribute__((vector_size(16)));
        constexpr int low = 2 * (first % 2);
        const auto q = reinterpret_cast<quarters>(here);
        return reinterpret_cast<pair>(__builtin_shufflevector(q, q, low, low + 1, low, low + 1));
    } else if constexpr (first % 2 == 0) {
        return here;
    } else {
        return __builtin_shufflevector(here, products[first / 2 + 1], 1, 2);
    }
}

// BlockLength copies of the product of each of BlockCount inputs (one-to-one
// is blocks of one, broadcast one block), all inputs read first.
template <size_t BlockCount, size_t BlockLength, size_t... Pair, size_t... Store>
[[gnu::always_inline]] inline void fill_from_registers(const double *input, double *output, index_sequence<Pair...>,
                                                       index_sequence<Store...>) {
    constexpr size_t outputs = BlockCount * BlockLength;
    pair products[(BlockCount + 1) / 2] = {load_pair(input + 2 * Pair)...};
    if constexpr (BlockCount % 2 == 1) {
        // The last of an odd count of inputs alone, in the low lane.
        products[BlockCount / 2] = pair{load_bits(input + BlockCount - 1), 0};
    }
    for (pair &p : products) {
        p = vector_loops::lane_product(p);
    }
    (store_pair(output + 2 * Store, outputs_at<BlockLength, 2 * Store>(products)), ...);
    if constexpr (outputs % 2 == 1) {
        // An odd count of outputs has an odd count of inputs, the last in a low lane.
        store_bits(output + outputs - 1, products[BlockCount / 2][0]);
    }
}

// Each starts on a cache line, so that the shortest are fetched as one
// (update/broadcast/n:6, update/block_fill/length:4/n:4).
template <size_t BlockCount, size_t BlockLength>
[[gnu::aligned(64)]] void block_fill_of_counts(const double *input, double *output, const update_plan &plan) {
    if constexpr (BlockCount > 1) {
        if (reads_follow_writes<BlockCount, BlockLength>(input, output)) [[unlikely]] {
            if constexpr (BlockLength == 1) {
                return one_to_one_by_definition(input, output, plan);
            } else {
                return block_fill_by_definition(input, output, plan);
            }
        }
    }
    fill_from_registers<BlockCount, BlockLength>(input, output, make_index_sequence<BlockCount / 2>{},
                                                 make_index_sequence<BlockCount * BlockLength / 2>{});
}

} // namespace tessolan::few_elements
