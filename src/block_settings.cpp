// SPDX-License-Identifier: MIT
#include "block_settings.h"

namespace tessolan {

constinit block_settings settings{0, 0, 0};

constinit const volatile float single_precision_gain = 1.0F;

} // namespace tessolan
