// SPDX-License-Identifier: MIT
// The loops every vector kernel set shares, written once over a traits
// type that says how one instruction set does each step:
//
//   vector                    the register type, lanes doubles wide
//   lanes                     doubles per register
//   aligns_head               whether to bring stores to register alignment
//                             even when not streaming
//   broadcast(x)              x in every lane
//   load(p), store(p, v)      unaligned whole-register access
//   stream(p, v)              non-temporal store, p register-aligned
//   multiply(a, b)            lane-wise product
//   multiply_first(in, out, n, g), store_first(out, n, v)
//                             the edges: exactly n < lanes elements, masked
//                             or one at a time
//   finish_streaming()        orders non-temporal stores before returning
//   clean_upper()             clears the upper halves of the registers
//                             (vzeroupper) where the set uses wider ones
//
// A kernel file defines TESSOLAN_KERNEL_TARGET (its instruction set's
// target attribute, or nothing) and its traits in an unnamed namespace,
// then includes this header, so that every loop is compiled for that set
// and has internal linkage. Helpers that take a register are always
// inlined and the functions that are called take only scalars and
// pointers; each kernel's entry holds an upper_state_guard, so every path
// returns with the upper register halves clean, whatever the optimisation
// level (compilers add vzeroupper on their own only when optimising).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifndef TESSOLAN_KERNEL_TARGET
#error "define TESSOLAN_KERNEL_TARGET before including vector_loops.h"
#endif

#define TESSOLAN_VECTOR_HELPER [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline

namespace tessolan::vector_loops {

inline bool element_aligned(const double *p) { return (reinterpret_cast<std::uintptr_t>(p) & 7) == 0; }

// Elements before p reaches a register-aligned address.
template <class T> inline std::size_t elements_to_alignment(const double *p) {
    constexpr std::uintptr_t bytes = T::lanes * sizeof(double);
    return ((bytes - (reinterpret_cast<std::uintptr_t>(p) & (bytes - 1))) & (bytes - 1)) / sizeof(double);
}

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

// --- one-to-one -------------------------------------------------------------

template <class T, bool Stream>
TESSOLAN_VECTOR_HELPER void multiply_run(const double *input, double *output, std::size_t count,
                                         typename T::vector g) {
    constexpr std::size_t lanes = T::lanes;
    std::size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        const auto a = T::multiply(T::load(input + j), g);
        const auto b = T::multiply(T::load(input + j + lanes), g);
        const auto c = T::multiply(T::load(input + j + 2 * lanes), g);
        const auto d = T::multiply(T::load(input + j + 3 * lanes), g);
        put<T, Stream>(output + j, a);
        put<T, Stream>(output + j + lanes, b);
        put<T, Stream>(output + j + 2 * lanes, c);
        put<T, Stream>(output + j + 3 * lanes, d);
    }
    for (; j + lanes <= count; j += lanes) {
        put<T, Stream>(output + j, T::multiply(T::load(input + j), g));
    }
    T::multiply_first(input + j, output + j, count - j, g);
}

template <class T>
TESSOLAN_KERNEL_TARGET void one_to_one(const double *input, double *output, std::size_t count, double gain,
                                       bool stream) {
    const upper_state_guard<T> guard;
    const auto g = T::broadcast(gain);
    if (!element_aligned(output)) {
        multiply_run<T, false>(input, output, count, g);
        return;
    }
    if (!stream && !T::aligns_head) {
        multiply_run<T, false>(input, output, count, g);
        return;
    }
    const std::size_t head = std::min(elements_to_alignment<T>(output), count);
    T::multiply_first(input, output, head, g);
    if (stream) {
        multiply_run<T, true>(input + head, output + head, count - head, g);
        T::finish_streaming();
    } else {
        multiply_run<T, false>(input + head, output + head, count - head, g);
    }
}

// --- fill -----------------------------------------------------------------

template <class T, bool Stream>
TESSOLAN_VECTOR_HELPER void fill_run(double *output, std::size_t count, typename T::vector v) {
    constexpr std::size_t lanes = T::lanes;
    std::size_t j = 0;
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
        put<T, Stream>(output + j, v);
        put<T, Stream>(output + j + lanes, v);
        put<T, Stream>(output + j + 2 * lanes, v);
        put<T, Stream>(output + j + 3 * lanes, v);
    }
    for (; j + lanes <= count; j += lanes) {
        put<T, Stream>(output + j, v);
    }
    T::store_first(output + j, count - j, v);
}

template <class T> TESSOLAN_KERNEL_TARGET void fill(double *output, std::size_t count, double value, bool stream) {
    const upper_state_guard<T> guard;
    const auto v = T::broadcast(value);
    if (!element_aligned(output) || (!stream && !T::aligns_head)) {
        fill_run<T, false>(output, count, v);
        return;
    }
    const std::size_t head = std::min(elements_to_alignment<T>(output), count);
    T::store_first(output, head, v);
    if (stream) {
        fill_run<T, true>(output + head, count - head, v);
        T::finish_streaming();
    } else {
        fill_run<T, false>(output + head, count - head, v);
    }
}

// --- block fill, blocks of a register or longer -------------------------------

// Whole-register stores, the last one of each block ending at the block's
// end (it may rewrite some of the block's own elements). Called from a
// set's block fill, which holds the guard.
template <class T>
TESSOLAN_KERNEL_TARGET void long_blocks(const double *input, double *output, std::size_t block_count,
                                        std::size_t block_length, double gain) {
    const std::size_t last = block_length - T::lanes;
    const auto g = T::broadcast(gain);
    for (std::size_t i = 0; i < block_count; ++i) {
        const auto v = T::multiply(T::broadcast(input[i]), g);
        double *const block = output + i * block_length;
        for (std::size_t k = 0; k < last; k += T::lanes) {
            T::store(block + k, v);
        }
        T::store(block + last, v);
    }
}

} // namespace tessolan::vector_loops
