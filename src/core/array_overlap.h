// SPDX-License-Identifier: MIT
// Whether two arrays of doubles share any memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessolan {

inline bool arrays_overlap(const double *a, std::size_t a_count, const double *b, std::size_t b_count) {
    const auto a_begin = reinterpret_cast<std::uintptr_t>(a);
    const auto b_begin = reinterpret_cast<std::uintptr_t>(b);
    return a_begin < b_begin + b_count * sizeof(double) && b_begin < a_begin + a_count * sizeof(double);
}

} // namespace tessolan
