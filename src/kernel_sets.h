// What the vector kernel files share: small address helpers, and the making
// of a kernel set from a file's three mapping functions, once streaming
// beyond the caches and once streaming always (the tests' variant).
#pragma once

#include "kernel_tuning.h"
#include "mapping_kernels.h"

#include <cstddef>
#include <cstdint>

namespace tessolan {

inline bool element_aligned(const double *p) { return (reinterpret_cast<std::uintptr_t>(p) & 7) == 0; }

inline std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

inline bool beyond_caches(std::size_t count) { return count * sizeof(double) >= non_temporal_bytes; }

using block_fill_function = void (*)(const double *, double *, std::size_t, std::size_t, double, bool);
using array_function = void (*)(const double *, double *, std::size_t, double, bool);

// The three mappings with the streaming choice made: by output size, or
// always when AlwaysStream.
template <block_fill_function BlockFill, array_function Broadcast, array_function OneToOne, bool AlwaysStream>
struct streaming_choice {
    static void block_fill(const double *input, double *output, std::size_t block_count, std::size_t block_length,
                           double gain) {
        BlockFill(input, output, block_count, block_length, gain,
                  AlwaysStream || beyond_caches(block_count * block_length));
    }
    static void broadcast(const double *input, double *output, std::size_t count, double gain) {
        Broadcast(input, output, count, gain, AlwaysStream || beyond_caches(count));
    }
    static void one_to_one(const double *input, double *output, std::size_t count, double gain) {
        OneToOne(input, output, count, gain, AlwaysStream || beyond_caches(count));
    }
};

template <block_fill_function BlockFill, array_function Broadcast, array_function OneToOne, bool AlwaysStream>
constexpr mapping_kernels make_kernel_set(const char *name) {
    using set = streaming_choice<BlockFill, Broadcast, OneToOne, AlwaysStream>;
    return {name, set::block_fill, set::broadcast, set::one_to_one};
}

} // namespace tessolan
