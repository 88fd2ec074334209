// SPDX-License-Identifier: MIT
// How large a host must make its arrays for a given set of parameters: the
// host's one statement of which mode reads and writes how many elements.
// It restates the block's documented contract (include/tessolan.h) rather
// than using the block's internals, so that the host stays a plain client.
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

// The settings that initialize makes of a parameter: truncated toward zero,
// and -2147483648 for NaN, infinities and values out of the 32-bit range.
std::int32_t setting_of(double parameter);

// The settings that initialize makes of these parameters, and the array
// sizes that update then needs.
block_sizing sizing_for(const double params[3]);

} // namespace tessolan_tools
