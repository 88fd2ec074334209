// SPDX-License-Identifier: MIT
#include "loaded_block.h"

namespace tessolan_test {

std::string built_library_path() {
    return tessolan_tools::executable_directory() + tessolan_tools::default_library_file_name();
}

bool loaded_block::open(const std::string &path) {
    // Dropping the earlier library first means a failed load leaves is_open() false, not the old
    // functions still callable.
    close();
    if (!library_.open(path)) {
        error_ = "cannot load " + path + ": " + library_.error();
        return false;
    }
    initialize_ = reinterpret_cast<tessolan_initialize_fn>(library_.symbol("initialize"));
    update_ = reinterpret_cast<tessolan_update_fn>(library_.symbol("update"));
    if (!is_open()) {
        error_ = path + " lacks an export";
        // close() leaves error_ alone, so error() still explains the failure.
        close();
        return false;
    }
    return true;
}

void loaded_block::close() {
    // The pointers lead into the library's code, so they are cleared before it is unloaded.
    initialize_ = nullptr;
    update_ = nullptr;
    library_.close();
}

} // namespace tessolan_test
