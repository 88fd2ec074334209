// SPDX-License-Identifier: MIT
// Where update changes strategy with the size of the output.
#pragma once

#include <stddef.h>

namespace tessolan {

// Outputs up to this many elements are written by writers with their
// counts compiled in, where a call through a kernel pointer and the
// kernels' edges cost more than the work.
inline constexpr size_t inline_elements = 16;

// One-to-one of more than this many (and at most inline_elements) is
// written by the kernel set's own few-element writer, whose wider
// registers then pay for its overlap check; below, the compiled-in counts
// are faster (tessolan_benchmarks: update/one_to_one/n:6 and
// update/one_to_one/n:16).
inline constexpr size_t few_in_wide_registers = 8;

// Outputs of at least this many bytes are written with non-temporal stores:
// larger than the caches, the data would only evict everything else on its
// way to memory.
inline constexpr size_t non_temporal_bytes = size_t{16} << 20;

inline bool beyond_caches(size_t count) { return count * sizeof(double) >= non_temporal_bytes; }

} // namespace tessolan
