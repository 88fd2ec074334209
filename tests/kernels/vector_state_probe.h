// SPDX-License-Identifier: MIT
// Reads which parts of the vector register state are in use after a call,
// from code that itself uses no 256- or 512-bit instructions.
#pragma once

#include <cstdint>

namespace tessolan_test {

// Whether the processor reports the in-use state (XGETBV with ECX = 1).
bool vector_state_readable();

// Clears the upper register halves, runs call(context) and returns the
// in-use bits (XGETBV with ECX = 1) as the call left them. Bit 2 is the
// upper halves of YMM0-15, bit 6 the upper halves of ZMM0-15.
std::uint64_t vector_state_after(void (*call)(void *), void *context);

inline constexpr std::uint64_t upper_ymm_in_use = 1U << 2;
inline constexpr std::uint64_t upper_zmm_in_use = 1U << 6;

} // namespace tessolan_test
