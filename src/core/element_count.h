// SPDX-License-Identifier: MIT
// How many output elements the current settings call for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessolan {

// block_count * block_length as an exact product, or 0 when that product is
// not within 1 .. INT32_MAX. A wrapping 32-bit product would turn some
// negative true products into large positive counts and write far outside
// the host's arrays; with the exact product every index fits in 32 bits.
constexpr std::size_t element_count(std::int32_t block_count, std::int32_t block_length) {
    const std::int64_t product = std::int64_t{block_count} * std::int64_t{block_length};
    if (product < 1 || product > INT32_MAX) {
        return 0;
    }
    return static_cast<std::size_t>(product);
}

} // namespace tessolan
