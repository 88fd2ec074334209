// SPDX-License-Identifier: MIT
#include "support/loaded_block.h"

#include "dynamic_library.h"

namespace tessolan_test {

std::string built_library_path() {
    return tessolan_tools::executable_directory() + tessolan_tools::default_library_file_name();
}

} // namespace tessolan_test
