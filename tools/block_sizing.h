// SPDX-License-Identifier: MIT
// How large a host must make its arrays for a given set of parameters, by
// the block's own rules (src/core/block_rules.h, which holds rules only:
// the host still reaches the block's code through the loaded library).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessolan_tools {

struct block_sizing {
    std::int32_t mode;
    std::int32_t block_length;
    std::int32_t block_count;
    std::size_t inputs;  // elements update reads
    std::size_t outputs; // elements update writes

    // Bytes of the two arrays, as doubles; exact even where size_t is 32 bits.
    std::uint64_t array_bytes() const {
        return (std::uint64_t{inputs} + std::uint64_t{outputs}) * sizeof(double);
    }
};

// The settings that initialize makes of these parameters, and the array
// sizes that update then needs.
block_sizing sizing_for(const double params[3]);

} // namespace tessolan_tools
