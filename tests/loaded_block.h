// SPDX-License-Identifier: MIT
// The block library loaded by file name, as a host loads it.
#pragma once

#include "dynamic_library.h"
#include "tessolan.h"

#include <string>

namespace tessolan_test {

// The library file the tests load: the one built beside the test program.
std::string built_library_path();

class loaded_block {
public:
    loaded_block() = default;
    explicit loaded_block(const std::string &path) { open(path); }

    // Loads the file and finds both operations; false (with error()) when
    // either step fails.
    bool open(const std::string &path);
    void close();

    void initialize(const double *params, double *result) const { initialize_(params, result); }
    void update(const double *input, double *output) const { update_(input, output); }

    bool is_open() const { return initialize_ != nullptr && update_ != nullptr; }
    const std::string &error() const { return error_; }

private:
    tessolan_tools::dynamic_library library_;
    tessolan_initialize_fn initialize_ = nullptr;
    tessolan_update_fn update_ = nullptr;
    std::string error_;
};

} // namespace tessolan_test
