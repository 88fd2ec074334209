// SPDX-License-Identifier: MIT
// The block's process-wide state: its three settings.
#pragma once

#include <stdint.h>

namespace tessolan {

// Fixed by initialize, read by update. Zero in every field at load. In
// parameter order, as everywhere the three settings come together: mode,
// block_length, block_count (params[0], params[1], params[2]).
struct block_settings {
    int32_t mode;
    int32_t block_length;
    int32_t block_count;
};

// One record per loaded copy of the library, constant-initialised to zero
// so that loading runs no code.
extern block_settings settings;

} // namespace tessolan
