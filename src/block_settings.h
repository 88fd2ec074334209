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

// The gain every value written is multiplied by, held in single precision
// and widened to double. exact_product.h is that product.
inline constexpr float gain = 1.0F;

} // namespace tessolan
