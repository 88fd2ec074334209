// SPDX-License-Identifier: MIT
// The block's process-wide state: its three settings.
#pragma once

#include <cstdint>

namespace tessolan {

// Fixed by initialize, read by update. Zero in every field at load.
struct block_settings {
    std::int32_t mode;
    std::int32_t block_count;
    std::int32_t block_length;
};

// One record per loaded copy of the library, constant-initialised to zero
// so that loading runs no code.
extern block_settings settings;

} // namespace tessolan
