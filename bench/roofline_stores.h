// SPDX-License-Identifier: MIT
// The ceiling a kernel set can reach: for each mapping, the loads and
// stores it must make with the set's register width, and nothing computed.
// Block fill of length L loads each register of inputs once and stores L
// registers of it, fully unrolled; one-to-one loads and stores each
// register; broadcast only stores. Stores lie on the register grid (one
// unaligned store at the output's start, then aligned ones), as the best a
// kernel could place them, and are non-temporal where the block would
// stream. They may run up to one register past the output's end, so the
// output needs that much slack; the values written mean nothing.
#pragma once

#include <cstddef>

namespace tessolan {
struct kernel_set;
}

namespace tessolan_bench {

struct roofline_stores {
    const tessolan::kernel_set *set; // the kernel set whose registers these are
    std::size_t register_bytes;
    void (*block_fill)(const double *input, double *output, std::size_t block_count, std::size_t block_length,
                       bool stream);
    void (*one_to_one)(const double *input, double *output, std::size_t count, bool stream);
    void (*broadcast)(const double *input, double *output, std::size_t count, bool stream);
};

// Each set's ceiling is defined in its own file (roofline_<set>.cpp, one
// for each vector set of the kernel table), where the compiler targets its
// family, and registered there when the program starts.
struct roofline_registration {
    explicit roofline_registration(const roofline_stores &stores);
};

// The ceiling of this kernel set, or null for a set without vector
// registers (the portable set) or one this build lacks.
const roofline_stores *roofline_for(const tessolan::kernel_set &set);

} // namespace tessolan_bench
