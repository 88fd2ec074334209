// SPDX-License-Identifier: MIT
// The loops every vector kernel set shares, written once over a traits
// type that says how one instruction set does each step, on 64-bit
// integer lanes (values are moved and quietened as bits, never as
// floating-point numbers):
//
//   vector                    the register type, lanes 64-bit lanes wide
//   lanes                     elements per register
//   aligns_head               whether one-to-one, broadcast and long
//                             blocks bring their stores to register
//                             alignment even when not streaming (block
//                             fill of the period's lengths always does)
//   splat(bits)               bits in every lane
//   load(p), store(p, v)      unaligned whole-register access
//   stream(p, v)              non-temporal store, p register-aligned
//   finish_streaming()        orders non-temporal stores before returning
//   clean_upper()             clears the upper halves of the registers
//                             (vzeroupper) where the set uses wider ones
//
// and, where the set does them better than the shared form:
//
//   product(v)                exact_product in every lane (the default is
//                             lane_product.h's)
//   product_first(in, out, n), store_first(out, n, v)
//                             the edges: exactly n < lanes elements
//   blend_below(n, below, above)
//                             lanes below n (known only when running) from
//                             below, the rest from above, with a mask:
//                             the blend where two blocks share a register,
//                             and with it block fill streams blocks of any
//                             length on the register grid
//   one_to_one_in_registers(in, out, count)
//                             one-to-one of few_in_wide_registers + 1 ..
//                             inline_elements elements, arrays that do not
//                             overlap or exactly in place
//   general_product(bits)     exact_product of one element in a general
//                             register: block fill of the period's lengths
//                             then loads, multiplies and stores its lanes
//                             inputs as integers, two elements a store, for
//                             a set whose vector stores take the same pipes
//                             as its product and permutations (the stores
//                             are plain there, even when streaming)
//
// The first part, the registers, is each set's <set>_registers.h, which
// the benchmarks' ceiling of the set moves too; a set's traits add the rest.
// A kernel file defines TESSOLAN_KERNEL_TARGET (its instruction set's
// target attribute, or nothing) and its traits in an unnamed namespace,
// then includes this header, so that every loop is compiled for that set
// and has internal linkage. Helpers that take a register are always
// inlined and the functions that are called take only scalars and
// pointers; each of the four entries (one_to_one, broadcast, block_fill
// and one_to_one_in_registers) holds an upper_state_guard, so every path
// returns with the upper register halves clean, whatever the optimisation
// level (compilers add vzeroupper on their own only when optimising).
#pragma once

#include "core/array_overlap.h"
#include "core/exact_product.h"
#include "core/freestanding.h"
#include "core/mapping_definitions.h"
#include "core/size_classes.h"
#include "kernels/kernel_set.h"
#include "kernels/lane_product.h"
#include "kernels/loop_markers.h"
#include "kernels/update_plan_record.h"

#include <stddef.h>
#include <stdint.h>


#define TESSOLAN_VECTOR_HELPER [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline

namespace tessolan::vector_loops {

inline bool element_aligned(const double *p) { return (reinterpret_cast<uintptr_t>(p) & 7) == 0; }

// Elements before p reaches a register-aligned address.
template <class T> inline size_t elements_to_alignment(const double *p) {
    constexpr uintptr_t bytes = T::lanes * sizeof(double);
    return ((bytes - (reinterpret_cast<uintptr_t>(p) & (bytes - 1))) & (bytes - 1)) / sizeof(double);
}

// Elements p lies past the register-aligned address at or before it.
template <class T> TESSOLAN_VECTOR_HELPER size_t elements_past_register(const double *p) {
    return (reinterpret_cast<uintptr_t>(p) & (T::lanes * sizeof(double) - 1)) / sizeof(double);
}

template <class T> inline bool register_aligned(const double *p) {
    return (reinterpret_cast<uintptr_t>(p) & (T::lanes * sizeof(double) - 1)) == 0;
}

// Whether a register is narrower than a 64-byte cache line, so that a
// block of a line or more takes several of its stores.
template <class T> inline constexpr bool narrower_than_line = T::lanes * sizeof(double) < 64;

template <class T, bool Stream> TESSOLAN_VECTOR_HELPER void put(double *p, typename T::vector v) {
    if constexpr (Stream) {
        T::stream(p, v);
    } else {
        T::store(p, v);
    }
}

// Clears the upper register halves when the kernel returns, on every path.
template <class T> struct upper_state_guard {
    upper_state_guard() = default;
    upper_state_guard(const upper_state_guard &) = delete;
    upper_state_guard &operator=(const upper_state_guard &) = delete;
    TESSOLAN_KERNEL_TARGET ~upper_state_guard() { T::clean_upper(); }
};

// --- the product -----------------------------------------------------------------

// exact_product lane by lane: the set's own form where it has a faster
// one, else lane_product.
template <class T> TESSOLAN_VECTOR_HELPER typename T::vector product(typename T::vector v) {
    if constexpr (requires { T::product(v); }) {
        return T::product(v);
    } else {
        return lane_product(v);
    }
}

// --- the edges: fewer elements than a register ----------------------------------

template <class T>
TESSOLAN_VECTOR_HELPER void product_first(const double *input, double *output, size_t n) {
    if constexpr (requires { T::product_first(input, output, n); }) {
        T::product_first(input, output, n);
    } else {
        tessolan::one_to_one(input, output, n);
    }
}

template <class T>
TESSOLAN_VECTOR_HELPER void store_first(double *output, size_t n, uint64_t bits, typename T::vector v) {
    if constexpr (requires { T::store_first(output, n, v); }) {
        T::store_first(output, n, v);
    } else {
        tessolan::broadcast(output, n, bits);
    }
}

// --- one-to-one -------------------------------------------------------------

template <class T, bool Stream>
TESSOLAN_VECTOR_HELPER void product_run(const double *input, double *output, size_t count) {
    constexpr size_t lanes = T::lanes;
    size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        TESSOLAN_LOOP_BEGIN("one_to_one", 4 * lanes, Stream);
        const auto a = product<T>(T::load(input + j));
        const auto b = product<T>(T::load(input + j + lanes));
        const auto c = product<T>(T::load(input + j + 2 * lanes));
        const auto d = product<T>(T::load(input + j + 3 * lanes));
        put<T, Stream>(output + j, a);
        put<T, Stream>(output + j + lanes, b);
        put<T, Stream>(output + j + 2 * lanes, c);
        put<T, Stream>(output + j + 3 * lanes, d);
        TESSOLAN_LOOP_END("one_to_one", 4 * lanes, Stream);
    }
    for (; j + lanes <= count; j += lanes) {
        put<T, Stream>(output + j, product<T>(T::load(input + j)));
    }
    product_first<T>(input + j, output + j, count - j);
}

template <class T>
TESSOLAN_KERNEL_TARGET void one_to_one(const double *input, double *output, size_t count, bool stream) {
    const upper_state_guard<T> guard;
    if (!element_aligned(output) || (!stream && !T::aligns_head)) {
        product_run<T, false>(input, output, count);
        return;
    }
    const size_t head = smaller(elements_to_alignment<T>(output), count);
    product_first<T>(input, output, head);
    if (stream) {
        product_run<T, true>(input + head, output + head, count - head);
        T::finish_streaming();
    } else {
        product_run<T, false>(input + head, output + head, count - head);
    }
}

// --- broadcast ------------------------------------------------------------

template <class T, bool Stream>
TESSOLAN_VECTOR_HELPER void broadcast_run(double *output, size_t count, uint64_t bits, typename T::vector v) {
    constexpr size_t lanes = T::lanes;
    size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        TESSOLAN_LOOP_BEGIN("broadcast", 4 * lanes, Stream);
        put<T, Stream>(output + j, v);
        put<T, Stream>(output + j + lanes, v);
        put<T, Stream>(output + j + 2 * lanes, v);
        put<T, Stream>(output + j + 3 * lanes, v);
        TESSOLAN_LOOP_END("broadcast", 4 * lanes, Stream);
    }
    for (; j + lanes <= count; j += lanes) {
        put<T, Stream>(output + j, v);
    }
    store_first<T>(output + j, count - j, bits, v);
}

template <class T>
TESSOLAN_KERNEL_TARGET void broadcast(double *output, size_t count, uint64_t bits, bool stream) {
    const upper_state_guard<T> guard;
    const auto v = T::splat(bits);
    if (!element_aligned(output) || (!stream && !T::aligns_head)) {
        broadcast_run<T, false>(output, count, bits, v);
        return;
    }
    const size_t head = smaller(elements_to_alignment<T>(output), count);
    store_first<T>(output, head, bits, v);
    if (stream) {
        broadcast_run<T, true>(output + head, count - head, bits, v);
        T::finish_streaming();
    } else {
        broadcast_run<T, false>(output + head, count - head, bits, v);
    }
}

// --- block fill ---------------------------------------------------------------

// Blocks of a length known when compiling, the period unrolled: a register
// of inputs makes exactly Length registers of outputs, register r's lane k
// holding input (r * lanes + k) / Length, so each output register is one
// permutation of the inputs' register, fixed when compiling, and one store.
template <class T, size_t Length, size_t Register, size_t... Lane>
TESSOLAN_VECTOR_HELPER typename T::vector period_register(typename T::vector x, index_sequence<Lane...>) {
    return __builtin_shufflevector(x, x, static_cast<int>((Register * T::lanes + Lane) / Length)...);
}

template <class T, size_t Length, bool Stream, size_t... Register>
TESSOLAN_VECTOR_HELPER void period_group(double *outputs, typename T::vector x, index_sequence<Register...>) {
    (put<T, Stream>(outputs + Register * T::lanes,
                    period_register<T, Length, Register>(x, make_index_sequence<T::lanes>{})),
     ...);
}

constexpr ptrdiff_t floor_divided(ptrdiff_t numerator, ptrdiff_t denominator) {
    return numerator >= 0 ? numerator / denominator : -((denominator - 1 - numerator) / denominator);
}

// The same from general registers, for a set with T::general_product: a
// group's lanes products as integers and its Length registers of outputs
// stored element by element (the compiler pairs adjacent ones), Shift
// elements from the previous group's last block first.
template <class T> using general_values = fixed_array<uint64_t, T::lanes>;

template <class T> inline constexpr bool general_period = requires(uint64_t bits) { T::general_product(bits); };

// The lanes inputs read as one access (a pair load), not one by one.
template <class T, size_t... Lane>
TESSOLAN_VECTOR_HELPER general_values<T> general_products(const double *input, index_sequence<Lane...>) {
    uint64_t bits[T::lanes];
    __builtin_memcpy(bits, input, sizeof bits);
    return {T::general_product(bits[Lane])...};
}

// Block b of a group's element e (floor((e - Shift) / Length), -1 for the
// previous group's last block), and the value written there.
template <size_t Length, size_t Shift> constexpr ptrdiff_t general_block(size_t element) {
    return floor_divided(static_cast<ptrdiff_t>(element) - static_cast<ptrdiff_t>(Shift),
                         static_cast<ptrdiff_t>(Length));
}

template <class T, size_t Length, size_t Shift, size_t Element>
TESSOLAN_VECTOR_HELPER uint64_t general_value(uint64_t previous, const general_values<T> &x) {
    constexpr ptrdiff_t block = general_block<Length, Shift>(Element);
    if constexpr (block < 0) {
        return previous;
    } else {
        return x[static_cast<size_t>(block)];
    }
}

template <class T, size_t Length, size_t Shift, size_t... Element>
TESSOLAN_VECTOR_HELPER void general_group(double *grid, uint64_t previous, const general_values<T> &x,
                                          index_sequence<Element...>) {
    (store_bits(grid + Element, general_value<T, Length, Shift, Element>(previous, x)), ...);
}

// A register of inputs multiplied: in a register, or as integers where
// the set writes the period from general registers.
template <class T> TESSOLAN_VECTOR_HELPER auto period_inputs(const double *input) {
    if constexpr (general_period<T>) {
        return general_products<T>(input, make_index_sequence<T::lanes>{});
    } else {
        return product<T>(T::load(input));
    }
}

template <class T, size_t Length, bool Stream, size_t... Register>
TESSOLAN_VECTOR_HELPER void period_group(double *outputs, const general_values<T> &x, index_sequence<Register...>) {
    general_group<T, Length, 0>(outputs, 0, x, make_index_sequence<Length * T::lanes>{});
}

// Stream only with the output register-aligned: every group's first output
// then is too. The last group ends at the last block, rewriting some of the
// group before it with the same values; fewer blocks than a register take
// the definition.
template <class T, size_t Length, bool Stream>
TESSOLAN_KERNEL_TARGET void period_blocks(const double *input, double *output, size_t block_count) {
    constexpr size_t lanes = T::lanes;
    constexpr auto registers = make_index_sequence<Length>{};
    if (block_count < lanes) {
        tessolan::block_fill(input, output, block_count, Length);
        return;
    }
    size_t i = 0;
    for (; i + lanes <= block_count; i += lanes) {
        TESSOLAN_LOOP_BEGIN("block_fill", Length * lanes, Length * 2 + Stream);
        period_group<T, Length, Stream>(output + i * Length, period_inputs<T>(input + i), registers);
        TESSOLAN_LOOP_END("block_fill", Length * lanes, Length * 2 + Stream);
    }
    if (i != block_count) {
        const size_t last = block_count - lanes;
        period_group<T, Length, false>(output + last * Length, period_inputs<T>(input + last), registers);
    }
}

// The lengths written with the period unrolled: up to two registers'
// worth of lanes and never fewer than 16, where the period beats whole
// registers per block (the length:16 cases of tessolan_kernel_roofline,
// such as avx512/kernel/block_fill/length:16/n:4096/offset:8).
template <class T> inline constexpr size_t period_lengths = larger<size_t>(16, 2 * T::lanes);

using period_writer = void (*)(const double *input, double *output, size_t block_count);

template <class T, bool Stream, size_t... Length>
constexpr fixed_array<period_writer, sizeof...(Length)> period_writers(index_sequence<Length...>) {
    return {(Length < 2 ? nullptr : &period_blocks<T, (Length < 2 ? 2 : Length), Stream>)...};
}

// Indexed by block length, 0 .. period_lengths<T>.
template <class T, bool Stream>
inline constexpr auto period_table = period_writers<T, Stream>(make_index_sequence<period_lengths<T> + 1>{});

// Block fill of any length up to period_lengths<T>, the period unrolled.
template <class T>
TESSOLAN_VECTOR_HELPER void period_block_fill(const double *input, double *output, size_t block_count,
                                              size_t block_length, bool stream) {
    const bool streams = stream && register_aligned<T>(output);
    (streams ? period_table<T, true> : period_table<T, false>)[block_length](input, output, block_count);
}

// The same on the register grid, for outputs on an element but not on a
// register: the grid starts Shift elements before the output, so register
// r's lane k of a group holds block floor((r * lanes + k - Shift) / Length)
// of the group, the first lanes the previous group's last block: a
// permutation of the previous and the current register of inputs, fixed
// when compiling, and a store that splits no cache line (and can stream).
template <class T, size_t Length, size_t Shift, size_t Register, size_t... Lane>
TESSOLAN_VECTOR_HELPER typename T::vector shifted_register(typename T::vector previous, typename T::vector x,
                                                           index_sequence<Lane...>) {
    constexpr auto lanes = static_cast<ptrdiff_t>(T::lanes);
    return __builtin_shufflevector(
        previous, x,
        static_cast<int>(lanes + floor_divided(static_cast<ptrdiff_t>(Register * T::lanes + Lane) -
                                                   static_cast<ptrdiff_t>(Shift),
                                               static_cast<ptrdiff_t>(Length)))...);
}

template <class T, size_t Length, size_t Shift, bool Stream, size_t... Register>
TESSOLAN_VECTOR_HELPER void shifted_group(double *grid, typename T::vector previous, typename T::vector x,
                                          index_sequence<Register...>) {
    (put<T, Stream>(grid + Register * T::lanes,
                    shifted_register<T, Length, Shift, Register>(previous, x, make_index_sequence<T::lanes>{})),
     ...);
}

template <class T, size_t Length, size_t Shift, bool Stream, size_t... Register>
TESSOLAN_VECTOR_HELPER void shifted_group(double *grid, const general_values<T> &previous,
                                          const general_values<T> &x, index_sequence<Register...>) {
    general_group<T, Length, Shift>(grid, previous[T::lanes - 1], x, make_index_sequence<Length * T::lanes>{});
}

// The first group's registers on the grid but its first, which holds no
// earlier block.
template <class T, size_t Length, size_t Shift, bool Stream, size_t... Register>
TESSOLAN_VECTOR_HELPER void shifted_first_group(double *grid, typename T::vector x, index_sequence<Register...>) {
    ((Register == 0 ? void()
                    : put<T, Stream>(grid + Register * T::lanes, shifted_register<T, Length, Shift, Register>(
                                                                     x, x, make_index_sequence<T::lanes>{}))),
     ...);
}

// At least two registers of blocks: the groups between the first and the
// last on the grid, each also finishing the group before it, and the last
// group unaligned, as period_blocks writes it. From vector registers, only
// the first group's first register is unaligned, the rest of it on the
// grid; and the grid stops Shift outputs short of the last group it wrote,
// which the last group holds when they lie in one block (Shift <= Length),
// else that group's last register is written again unaligned. Fewer stores
// split a line than with whole groups unaligned at both edges
// (avx512/kernel/block_fill/length:16/n:4096/offset:8). From general
// registers, the first group and the one the grid stops short of are
// written whole, unaligned.
template <class T, size_t Length, size_t Shift, bool Stream>
TESSOLAN_KERNEL_TARGET void shifted_period_blocks(const double *input, double *output, size_t block_count) {
    constexpr size_t lanes = T::lanes;
    constexpr auto registers = make_index_sequence<Length>{};
    auto previous = period_inputs<T>(input);
    double *const grid = output - Shift;
    if constexpr (general_period<T>) {
        period_group<T, Length, false>(output, previous, registers);
    } else {
        T::store(output, period_register<T, Length, 0>(previous, make_index_sequence<lanes>{}));
        shifted_first_group<T, Length, Shift, Stream>(grid, previous, registers);
    }
    size_t i = lanes;
    for (; i + lanes <= block_count; i += lanes) {
        TESSOLAN_LOOP_BEGIN("grid_block_fill", Length * lanes, (Length * 16 + Shift) * 2 + Stream);
        const auto x = period_inputs<T>(input + i);
        shifted_group<T, Length, Shift, Stream>(grid + i * Length, previous, x, registers);
        previous = x;
        TESSOLAN_LOOP_END("grid_block_fill", Length * lanes, (Length * 16 + Shift) * 2 + Stream);
    }
    if constexpr (general_period<T>) {
        period_group<T, Length, false>(output + (i - lanes) * Length, previous, registers);
    } else if constexpr (Shift > Length) {
        T::store(output + i * Length - lanes,
                 period_register<T, Length, Length - 1>(previous, make_index_sequence<lanes>{}));
    }
    const size_t last = block_count - lanes;
    period_group<T, Length, false>(output + last * Length, period_inputs<T>(input + last), registers);
}

template <class T, bool Stream, size_t Shift, size_t... Length>
constexpr fixed_array<period_writer, sizeof...(Length)> shifted_writers(index_sequence<Length...>) {
    return {(Length < 2 ? nullptr : &shifted_period_blocks<T, (Length < 2 ? 2 : Length), Shift, Stream>)...};
}

template <class T, bool Stream, size_t... Shift>
constexpr auto shifted_tables(index_sequence<Shift...>) {
    constexpr auto lengths = make_index_sequence<period_lengths<T> + 1>{};
    return fixed_array{(Shift == 0 ? period_table<T, Stream>
                                  : shifted_writers<T, Stream, (Shift == 0 ? 1 : Shift)>(lengths))...};
}

// Indexed by the output's elements past a register boundary, then by block length.
template <class T, bool Stream>
inline constexpr auto grid_period_table = shifted_tables<T, Stream>(make_index_sequence<T::lanes>{});

template <class T>
TESSOLAN_VECTOR_HELPER void grid_period_block_fill(const double *input, double *output, size_t block_count,
                                                   size_t block_length, bool stream) {
    if (!element_aligned(output) || block_count < 2 * T::lanes) {
        period_block_fill<T>(input, output, block_count, block_length, stream);
        return;
    }
    const size_t shift = elements_past_register<T>(output);
    (stream ? grid_period_table<T, true> : grid_period_table<T, false>)[shift][block_length](input, output,
                                                                                             block_count);
}

// Blocks of a register or longer: whole-register stores, the last one of
// each block ending at the block's end (it may rewrite some of the block's
// own elements).
template <class T>
TESSOLAN_VECTOR_HELPER void long_block(double *block, size_t last, typename T::vector v) {
#pragma GCC unroll 4
    for (size_t k = 0; k < last; k += T::lanes) {
        TESSOLAN_LOOP_BEGIN("long_blocks", T::lanes, 0);
        T::store(block + k, v);
        TESSOLAN_LOOP_END("long_blocks", T::lanes, 0);
    }
    T::store(block + last, v);
}

template <class T>
TESSOLAN_KERNEL_TARGET void long_blocks(const double *input, double *output, size_t block_count,
                                        size_t block_length) {
    constexpr size_t lanes = T::lanes;
    const size_t last = block_length - lanes;
    size_t i = 0;
    // The products of a register of inputs at once, each then broadcast
    // from memory: fewer instructions per block than a product per input.
    for (; i + lanes <= block_count; i += lanes) {
        double products[lanes];
        T::store(products, product<T>(T::load(input + i)));
        double *const blocks = output + i * block_length;
        for (size_t k = 0; k < lanes; ++k) {
            long_block<T>(blocks + k * block_length, last, T::splat(load_bits(products + k)));
        }
    }
    for (; i < block_count; ++i) {
        long_block<T>(output + i * block_length, last, product<T>(T::splat(load_bits(input + i))));
    }
}

// Blocks of any length longer than the period's, in whole registers on the
// register grid, for a set that blends by a count known only when running
// (T::blend_below): the register that holds the end of one block and the
// start of the next is stored once, as a blend of the two values, the
// registers inside a block get its value, and the output's first and last
// registers go through the set's edge. No store splits a cache line, so
// all can stream.
template <class T, bool Stream>
TESSOLAN_KERNEL_TARGET void grid_blended_blocks(const double *input, double *output, size_t block_count,
                                                size_t block_length) {
    constexpr size_t lanes = T::lanes;
    // Element positions are counted from the register boundary at or
    // before output[0].
    const size_t before = elements_past_register<T>(output);
    double *const grid = output - before;
    const uint64_t first_bits = exact_product(load_bits(input));
    auto carry = T::splat(first_bits); // the value of the block before
    // The first block fills its first register from output[0] on: it is
    // longer than a register.
    if (before == 0) {
        put<T, Stream>(output, carry);
    } else {
        store_first<T>(output, lanes - before, first_bits, carry);
    }
    size_t start = before + block_length; // where block b starts
    for (size_t next = lanes; next + lanes <= start; next += lanes) {
        put<T, Stream>(grid + next, carry);
    }
    for (size_t b = 1; b < block_count; ++b) {
        const auto value = T::splat(exact_product(load_bits(input + b)));
        const size_t end = start + block_length;
        const size_t first = start & ~(lanes - 1);
        put<T, Stream>(grid + first, T::blend_below(start - first, carry, value));
        for (size_t next = first + lanes; next + lanes <= end; next += lanes) {
            TESSOLAN_LOOP_BEGIN("grid_long_blocks", lanes, Stream);
            put<T, Stream>(grid + next, value);
            TESSOLAN_LOOP_END("grid_long_blocks", lanes, Stream);
        }
        carry = value;
        start = end;
    }
    if (start % lanes != 0) { // the last register, up to the output's end
        store_first<T>(grid + (start & ~(lanes - 1)), start % lanes,
                       exact_product(load_bits(input + block_count - 1)), carry);
    }
}

// Blocks of a multiple of the register width, longer than the period's,
// the output on an element but Shift elements past a register: every
// block starts Shift lanes into a register of the grid, so the register
// two blocks share is always the same blend of them, fixed when compiling,
// and the rest of each block is whole registers on the grid. No store
// splits a cache line (and all can stream); only the output's first and
// last few elements go through the set's edge. Faster than long_blocks'
// overlapping stores off a line and when streaming
// (avx2/kernel/block_fill/length:64/n:4096/offset:8,
// avx2/kernel/block_fill/length:64/n:16777216/offset:0), and on a line
// (avx2/kernel/block_fill/length:64/n:65536/offset:0).
//
// The first Shift lanes from previous, the rest from value: the set's own
// blend where it has one (a mask), else a permutation.
template <class T, size_t Shift, size_t... Lane>
TESSOLAN_VECTOR_HELPER typename T::vector blend_first(typename T::vector previous, typename T::vector value,
                                                      index_sequence<Lane...>) {
    if constexpr (requires { T::blend_below(Shift, previous, value); }) {
        return T::blend_below(Shift, previous, value);
    } else {
        return __builtin_shufflevector(previous, value,
                                       static_cast<int>(Lane < Shift ? Lane : T::lanes + Lane)...);
    }
}

template <class T, size_t Shift, bool Stream>
TESSOLAN_VECTOR_HELPER void grid_multiple_block(double *block, size_t registers, typename T::vector previous,
                                                typename T::vector value) {
    put<T, Stream>(block, blend_first<T, Shift>(previous, value, make_index_sequence<T::lanes>{}));
    // Narrower registers than a line make many stores a block, unrolled; a
    // line-wide register makes few, and the plain loop is faster
    // (avx512/kernel/block_fill/length:64/n:65536/offset:8).
    if constexpr (narrower_than_line<T>) {
#pragma GCC unroll 8
        for (size_t r = 1; r < registers; ++r) {
            put<T, Stream>(block + r * T::lanes, value);
        }
    } else {
        for (size_t r = 1; r < registers; ++r) {
            put<T, Stream>(block + r * T::lanes, value);
        }
    }
}

template <class T, size_t Lane, size_t... Index>
TESSOLAN_VECTOR_HELPER typename T::vector spread_lane(typename T::vector v, index_sequence<Index...>) {
    return __builtin_shufflevector(v, v, static_cast<int>(Index * 0 + Lane)...);
}

// A register of products, one block each; previous becomes the last one's value.
template <class T, size_t Shift, bool Stream, size_t... Lane>
TESSOLAN_VECTOR_HELPER void grid_multiple_group(double *blocks, size_t block_length, size_t registers,
                                                typename T::vector &previous, typename T::vector products,
                                                index_sequence<Lane...>) {
    constexpr auto lanes = make_index_sequence<T::lanes>{};
    ((grid_multiple_block<T, Shift, Stream>(blocks + Lane * block_length, registers, previous,
                                            spread_lane<T, Lane>(products, lanes)),
      previous = spread_lane<T, Lane>(products, lanes)),
     ...);
}

template <class T, size_t Shift, bool Stream>
TESSOLAN_KERNEL_TARGET void grid_multiple_blocks(const double *input, double *output, size_t block_count,
                                                 size_t block_length) {
    constexpr size_t lanes = T::lanes;
    const size_t registers = block_length / lanes;
    double *const grid = output - Shift;
    const uint64_t first_bits = exact_product(load_bits(input));
    auto previous = T::splat(first_bits);
    if constexpr (Shift == 0) {
        put<T, Stream>(output, previous);
    } else {
        store_first<T>(output, lanes - Shift, first_bits, previous);
    }
    for (size_t r = 1; r < registers; ++r) {
        put<T, Stream>(grid + r * lanes, previous);
    }
    size_t b = 1;
    // Narrower registers than a line: the products of a register of inputs
    // at once, each lane then spread across a register without a trip
    // through memory, whose loads could wait behind output stores to
    // addresses equal modulo 4 KiB. A line-wide register makes few stores
    // a block, and each block's own product keeps the loop small and
    // faster (avx512/kernel/block_fill/length:64/n:4096/offset:8 and
    // n:65536/offset:0).
    if constexpr (narrower_than_line<T>) {
        for (; b + lanes <= block_count; b += lanes) {
            grid_multiple_group<T, Shift, Stream>(grid + b * block_length, block_length, registers, previous,
                                                  product<T>(T::load(input + b)), make_index_sequence<lanes>{});
        }
    }
    for (; b < block_count; ++b) {
        const auto value = T::splat(exact_product(load_bits(input + b)));
        grid_multiple_block<T, Shift, Stream>(grid + b * block_length, registers, previous, value);
        previous = value;
    }
    if constexpr (Shift != 0) { // the last block's last Shift elements, past the grid's last register
        store_first<T>(grid + block_count * block_length, Shift, exact_product(load_bits(input + block_count - 1)),
                       previous);
    }
}

using long_writer = void (*)(const double *input, double *output, size_t block_count,
                             size_t block_length);

template <class T, bool Stream, size_t... Shift>
constexpr fixed_array<long_writer, sizeof...(Shift)> grid_multiple_writers(index_sequence<Shift...>) {
    return {&grid_multiple_blocks<T, Shift, Stream>...};
}

// Indexed by the output's elements past a register boundary.
template <class T, bool Stream>
inline constexpr auto grid_multiple_table = grid_multiple_writers<T, Stream>(make_index_sequence<T::lanes>{});

// Blocks longer than the period's. On the register grid where the set
// brings its stores to register alignment and the output is on an element:
// a length that is a multiple of the register width always, any other
// length when streaming and the set blends by a count known when running.
// Else long_blocks.
template <class T>
TESSOLAN_VECTOR_HELPER void long_block_fill(const double *input, double *output, size_t block_count,
                                            size_t block_length, bool stream) {
    if constexpr (T::aligns_head) {
        if (element_aligned(output)) {
            const size_t shift = elements_past_register<T>(output);
            if (block_length % T::lanes == 0) {
                (stream ? grid_multiple_table<T, true> : grid_multiple_table<T, false>)[shift](
                    input, output, block_count, block_length);
                return;
            }
            if constexpr (requires(typename T::vector v) { T::blend_below(shift, v, v); }) {
                if (stream) {
                    grid_blended_blocks<T, true>(input, output, block_count, block_length);
                    return;
                }
            }
        }
    }
    long_blocks<T>(input, output, block_count, block_length);
}

// The period unrolled up to period_lengths, longer blocks in whole
// registers; non-temporal stores are ordered before it returns.
template <class T>
TESSOLAN_KERNEL_TARGET void block_fill(const double *input, double *output, size_t block_count,
                                       size_t block_length, bool stream) {
    const upper_state_guard<T> guard;
    if (block_length <= period_lengths<T>) {
        grid_period_block_fill<T>(input, output, block_count, block_length, stream);
    } else {
        long_block_fill<T>(input, output, block_count, block_length, stream);
    }
    if (stream) {
        T::finish_streaming();
    }
}

// --- one-to-one of a few elements ------------------------------------------------

// Whole registers, the last one ending at the last element (it may rewrite
// elements of the one before it with the same values: the product of a
// product is the product); there are always more elements than a register.
// Arrays that overlap other than exactly in place take the definition,
// since whole registers read ahead of the writes.
template <class T>
TESSOLAN_KERNEL_TARGET void one_to_one_in_registers(const double *input, double *output,
                                                    const update_plan &plan) {
    const size_t count = plan.count;
    if (input != output && arrays_overlap(input, count, output, count)) {
        tessolan::one_to_one(input, output, count);
        return;
    }
    const upper_state_guard<T> guard;
    if constexpr (requires { T::one_to_one_in_registers(input, output, count); }) {
        T::one_to_one_in_registers(input, output, count);
    } else {
        constexpr size_t lanes = T::lanes;
        static_assert(few_in_wide_registers >= lanes, "at least one whole register of elements");
        size_t j = 0;
        for (; j + lanes < count; j += lanes) {
            T::store(output + j, product<T>(T::load(input + j)));
        }
        T::store(output + count - lanes, product<T>(T::load(input + count - lanes)));
    }
}

// The kernel set made of these loops over T.
template <class T> constexpr kernel_set kernels_of(const char *name) {
    return kernel_set{name, one_to_one<T>, broadcast<T>, block_fill<T>, one_to_one_in_registers<T>};
}

} // namespace tessolan::vector_loops
