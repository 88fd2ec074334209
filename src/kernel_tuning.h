// Where the wider kernels exist and when they switch strategy.
#pragma once

#include <cstddef>

// Kernels for wider x86 vector units, chosen at run time. Other processors
// and Windows builds use the portable kernels.
#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define TESSOLAN_X86_KERNELS 1
#endif

namespace tessolan {

// Outputs up to this many elements are written by the one-element-at-a-time
// definitions inline, where a call through a kernel pointer costs more than
// the work.
inline constexpr std::size_t inline_elements = 16;

// Outputs of at least this many bytes are written with non-temporal stores,
// which bypass the caches: larger than the caches, the data would only
// evict everything else on its way to memory.
inline constexpr std::size_t non_temporal_bytes = std::size_t{16} << 20;

} // namespace tessolan
