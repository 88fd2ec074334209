// SPDX-License-Identifier: MIT
#include "block_library.h"

namespace tessolan_tools {

// Loads a library and resolves its two entry points, dropping any earlier one first. The members
// behind error() are reset only here, so they outlive the close() after a failed open and still
// explain it.
bool block_library::open(const std::string &path) {
    close();
    path_ = path;
    load_error_.clear();
    missing_export_ = nullptr;
    if (!library_.open(path)) {
        load_error_ = library_.error();
        return false;
    }
    initialize_ = reinterpret_cast<tessolan_initialize_fn>(library_.symbol("initialize"));
    update_ = reinterpret_cast<tessolan_update_fn>(library_.symbol("update"));
    if (!is_open()) {
        missing_export_ = initialize_ == nullptr ? "initialize" : "update";
        close();
        return false;
    }
    return true;
}

void block_library::close() {
    // Cleared before unloading, since both pointers lead into the library's code.
    initialize_ = nullptr;
    update_ = nullptr;
    library_.close();
}

std::string block_library::error() const {
    if (missing_export_ != nullptr) {
        return path_ + " has no export '" + missing_export_ + "'";
    }
    return "cannot load " + path_ + ": " + load_error_;
}

} // namespace tessolan_tools
