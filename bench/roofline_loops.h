// SPDX-License-Identifier: MIT
// The ceiling's loops, written once over a register type R (vector, lanes,
// load, store, stream, finish_streaming, clean_upper): a kernel set's
// registers (kernels/<set>_registers.h). A file includes those, defines
// ROOFLINE_TARGET (their target attribute, or nothing), then includes this
// header, so that every loop is compiled for that instruction set and has
// internal linkage.
#pragma once

#include "roofline_stores.h"

#include <cstddef>
#include <cstdint>

#ifndef ROOFLINE_TARGET
#error "define ROOFLINE_TARGET before including roofline_loops.h"
#endif

namespace tessolan_bench {
namespace {

// Forced inlining lets each helper dissolve into its entry function, which carries the same
// target, so no call is left inside a timed loop.
#define ROOFLINE_HELPER [[gnu::always_inline]] ROOFLINE_TARGET inline

// Stream is a template parameter, so the choice is made at compile time and costs no branch per
// store. The streaming form needs p aligned to the register.
template <class R, bool Stream> ROOFLINE_HELPER void put(double *p, typename R::vector v) {
    if constexpr (Stream) {
        R::stream(p, v);
    } else {
        R::store(p, v);
    }
}

// The output's first register-aligned element, at or after output.
template <class R> ROOFLINE_HELPER double *grid_of(double *output) {
    // Rounds up with a mask, which needs a power-of-two register size. With 4 lanes (32 bytes), an
    // output at 0x1008 gives 0x1020, three elements on; an aligned output is returned unchanged.
    constexpr std::uintptr_t bytes = R::lanes * sizeof(double);
    return reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(output) + bytes - 1) & ~(bytes - 1));
}

template <class R, std::size_t Length, bool Stream>
ROOFLINE_HELPER void blocks_of(const double *input, double *output, std::size_t block_count) {
    constexpr std::size_t lanes = R::lanes;
    // This unaligned store covers the elements before the grid, fewer than one register. It runs
    // whatever the count is, so a full register must be readable at input and writable at output.
    R::store(output, R::load(input));
    double *const grid = grid_of<R>(output);
    // Rounded up, so the last group is handled whole: 5 blocks with 4 lanes make 2 groups, which
    // load 8 inputs. Both arrays need room past their ends.
    const std::size_t groups = (block_count + lanes - 1) / lanes;
#pragma GCC unroll 4
    for (std::size_t g = 0; g < groups; ++g) {
        const auto v = R::load(input + g * lanes);
        // Each group owns Length consecutive registers. With 4 lanes and Length 3, group 1 starts
        // at grid + 12 and stores at 12, 16 and 20; group 2 goes on at 24.
        double *const lines = grid + g * Length * lanes;
#pragma GCC unroll 64
        for (std::size_t k = 0; k < Length; ++k) {
            put<R, Stream>(lines + k * lanes, v);
        }
    }
}

// The same walk as blocks_of with the length known only at run time, so the inner loop keeps its
// counter and branch.
template <class R, bool Stream>
ROOFLINE_HELPER void blocks_of_any(const double *input, double *output, std::size_t block_count,
                                   std::size_t block_length) {
    constexpr std::size_t lanes = R::lanes;
    R::store(output, R::load(input));
    double *const grid = grid_of<R>(output);
    const std::size_t groups = (block_count + lanes - 1) / lanes;
    for (std::size_t g = 0; g < groups; ++g) {
        const auto v = R::load(input + g * lanes);
        double *const lines = grid + g * block_length * lanes;
        for (std::size_t k = 0; k < block_length; ++k) {
            put<R, Stream>(lines + k * lanes, v);
        }
    }
}

// The lengths the roofline benchmark measures, unrolled; others looped.
template <class R, bool Stream>
ROOFLINE_HELPER void block_fill_of(const double *input, double *output, std::size_t block_count,
                                   std::size_t block_length) {
    // Turns the run-time length into a template argument, which gives the inner loop a constant
    // trip count that the compiler can unroll completely.
    switch (block_length) {
    case 1: return blocks_of<R, 1, Stream>(input, output, block_count);
    case 2: return blocks_of<R, 2, Stream>(input, output, block_count);
    case 3: return blocks_of<R, 3, Stream>(input, output, block_count);
    case 4: return blocks_of<R, 4, Stream>(input, output, block_count);
    case 5: return blocks_of<R, 5, Stream>(input, output, block_count);
    case 7: return blocks_of<R, 7, Stream>(input, output, block_count);
    case 8: return blocks_of<R, 8, Stream>(input, output, block_count);
    case 16: return blocks_of<R, 16, Stream>(input, output, block_count);
    case 64: return blocks_of<R, 64, Stream>(input, output, block_count);
    default: return blocks_of_any<R, Stream>(input, output, block_count, block_length);
    }
}

template <class R, bool Stream>
ROOFLINE_HELPER void one_to_one_of(const double *input, double *output, std::size_t count) {
    constexpr std::size_t lanes = R::lanes;
    R::store(output, R::load(input));
    double *const grid = grid_of<R>(output);
    // Elements between output and the grid, already written by the unaligned store. The difference
    // is a whole number of elements only if output is aligned to a double.
    const std::size_t skipped = static_cast<std::size_t>(grid - output);
#pragma GCC unroll 4
    // Loads are shifted by skipped, so they may be unaligned while the stores stay on the grid.
    // With 4 lanes, skipped 3 and count 10, j takes 0 and 4 and the stores cover elements 3 to 10,
    // one past the end.
    for (std::size_t j = 0; j + skipped < count; j += lanes) {
        put<R, Stream>(grid + j, R::load(input + skipped + j));
    }
}

template <class R, bool Stream> ROOFLINE_HELPER void broadcast_of(const double *input, double *output, std::size_t count) {
    constexpr std::size_t lanes = R::lanes;
    // Loads a whole register instead of repeating input[0], so input must have R::lanes readable
    // elements even though the mapping itself uses one.
    const auto v = R::load(input);
    R::store(output, v);
    double *const grid = grid_of<R>(output);
    const std::size_t skipped = static_cast<std::size_t>(grid - output);
#pragma GCC unroll 4
    for (std::size_t j = 0; j + skipped < count; j += lanes) {
        put<R, Stream>(grid + j, v);
    }
}

// The three entries, as roofline_stores holds them.
template <class R>
ROOFLINE_TARGET void block_fill_entry(const double *input, double *output, std::size_t block_count,
                                      std::size_t block_length, bool stream) {
    // The flag is tested once per call, outside the loops. Only the streaming branch needs the
    // fence that follows it.
    if (stream) {
        block_fill_of<R, true>(input, output, block_count, block_length);
        R::finish_streaming();
    } else {
        block_fill_of<R, false>(input, output, block_count, block_length);
    }
    // Runs on both paths before returning, so that the caller's legacy SSE code does not meet
    // dirty upper register halves.
    R::clean_upper();
}

template <class R>
ROOFLINE_TARGET void one_to_one_entry(const double *input, double *output, std::size_t count, bool stream) {
    if (stream) {
        one_to_one_of<R, true>(input, output, count);
        R::finish_streaming();
    } else {
        one_to_one_of<R, false>(input, output, count);
    }
    R::clean_upper();
}

template <class R>
ROOFLINE_TARGET void broadcast_entry(const double *input, double *output, std::size_t count, bool stream) {
    if (stream) {
        broadcast_of<R, true>(input, output, count);
        R::finish_streaming();
    } else {
        broadcast_of<R, false>(input, output, count);
    }
    R::clean_upper();
}

// Instantiates the three entries for R and gathers their addresses with the set's own address,
// which roofline_for later compares to find this ceiling.
template <class R> constexpr roofline_stores stores_of(const tessolan::kernel_set &set) {
    return {&set, R::lanes * sizeof(double), block_fill_entry<R>, one_to_one_entry<R>, broadcast_entry<R>};
}

} // namespace
} // namespace tessolan_bench
