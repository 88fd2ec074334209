// SPDX-License-Identifier: MIT
// Doubles whose bits a product by the gain must keep, each with the bits it
// must come out as: a signalling NaN comes out quiet with its sign and
// payload, everything else unchanged. The block's suite runs every one
// through each mapping; the kernel tests spread them through their inputs.
#pragma once

#include <cstdint>

namespace tessolan_test {

struct bit_exact_double {
    const char *name;
    std::uint64_t in;
    std::uint64_t out;
};

// Signalling NaNs first and last, so that inputs spread from the first
// element to the last start and end with one.
inline constexpr bit_exact_double bit_exact_doubles[] = {
    {"signalling_nan", 0x7FF0000000000001ULL, 0x7FF8000000000001ULL},
    {"negative_signalling_nan", 0xFFF4000000000000ULL, 0xFFFC000000000000ULL},
    {"signalling_nan_full_payload", 0x7FF7FFFFFFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL},
    {"quiet_nan_payload", 0x7FF800000000BEEFULL, 0x7FF800000000BEEFULL},
    {"negative_quiet_nan", 0xFFF8000000000000ULL, 0xFFF8000000000000ULL},
    {"negative_zero", 0x8000000000000000ULL, 0x8000000000000000ULL},
    {"positive_zero", 0x0000000000000000ULL, 0x0000000000000000ULL},
    {"infinity", 0x7FF0000000000000ULL, 0x7FF0000000000000ULL},
    {"negative_infinity", 0xFFF0000000000000ULL, 0xFFF0000000000000ULL},
    {"smallest_subnormal", 0x0000000000000001ULL, 0x0000000000000001ULL},
    {"small_subnormal", 0x0000000000000003ULL, 0x0000000000000003ULL},
    {"negative_largest_subnormal", 0x800FFFFFFFFFFFFFULL, 0x800FFFFFFFFFFFFFULL},
    {"largest", 0x7FEFFFFFFFFFFFFFULL, 0x7FEFFFFFFFFFFFFFULL},
    {"one_third", 0x3FD5555555555555ULL, 0x3FD5555555555555ULL},
    {"signalling_nan_low_payload", 0x7FF0000000000009ULL, 0x7FF8000000000009ULL},
    {"negative_signalling_nan_low_payload", 0xFFF000000000000AULL, 0xFFF800000000000AULL},
    {"signalling_nan_last", 0x7FF000000000000BULL, 0x7FF800000000000BULL},
};

} // namespace tessolan_test
