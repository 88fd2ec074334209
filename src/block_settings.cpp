// SPDX-License-Identifier: MIT
#include "block_settings.h"

namespace tessolan {

constinit block_settings settings{0, 0, 0};

} // namespace tessolan
