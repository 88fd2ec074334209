// SPDX-License-Identifier: MIT
// Whether two arrays of doubles share any memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tessolan {

inline bool arrays_overlap(const double *a, size_t a_count, const double *b, size_t b_count) {
    const auto a_begin = reinterpret_cast<uintptr_t>(a);
    const auto b_begin = reinterpret_cast<uintptr_t>(b);
    return a_begin < b_begin + b_count * sizeof(double) && b_begin < a_begin + a_count * sizeof(double);
}

} // namespace tessolan
