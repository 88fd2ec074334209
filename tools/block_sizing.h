// SPDX-License-Identifier: MIT
// How large a host must make its arrays for a given set of parameters, by
// the block's own rules (src/core/block_rules.h, which holds rules only:
// the host still reaches the block's code through the loaded library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Why settings that read no input write nothing either: the element count
// out of its bounds (shown exactly, with the bound), or block fill without
// two positive counts. For settings that read inputs, "".
std::string why_nothing_is_read(const block_sizing &sizing);

} // namespace tessolan_tools
