// SPDX-License-Identifier: MIT
// The block's process-wide state: its three settings and its gain.
#pragma once

#include <cstdint>

namespace tessolan {

// Fixed by initialize, read by update. Zero in every field at load.
struct block_settings {
    std::int32_t mode;
    std::int32_t block_count;
    std::int32_t block_length;
};

inline constexpr std::int32_t mode_block_fill = 1;
inline constexpr std::int32_t mode_broadcast = 2;

// One record per loaded copy of the library, constant-initialised to zero
// so that loading runs no code.
extern block_settings settings;

// The gain, stored as single-precision 1.0; update widens it to double
// once per call and multiplies every value written by it. It is volatile so
// that no compiler can see its value and fold `x * gain` into a copy: the
// multiplication must happen, so that a signalling NaN comes out quiet.
extern const volatile float single_precision_gain;

} // namespace tessolan
