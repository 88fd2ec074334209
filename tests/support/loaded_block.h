// SPDX-License-Identifier: MIT
// The block library loaded by file name, as a host loads it (the host's own
// loader), and the file the tests load.
#pragma once

#include "block_library.h"

#include <string>

namespace tessolan_test {

using loaded_block = tessolan_tools::block_library;

// The library file the tests load: the one built beside the test program.
std::string built_library_path();

} // namespace tessolan_test
