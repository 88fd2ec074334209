// SPDX-License-Identifier: MIT
// Where update changes strategy with the size of the output.
#pragma once

#include <cstddef>

namespace tessolan {

// Outputs up to this many elements are written by writers with their
// counts compiled in, where a call through a kernel pointer and the
// kernels' edges cost more than the work.
inline constexpr std::size_t inline_elements = 16;

// Outputs of at least this many bytes are written with non-temporal stores:
// larger than the caches, the data would only evict everything else on its
// way to memory.
inline constexpr std::size_t non_temporal_bytes = std::size_t{16} << 20;

inline bool beyond_caches(std::size_t count) { return count * sizeof(double) >= non_temporal_bytes; }

} // namespace tessolan
