// SPDX-License-Identifier: MIT
// A block library loaded by file name with both of its exports found: what
// every program that drives the block does first (the reference host, the
// tests and the benchmarks). Each caller words its own message from what
// went wrong.
#pragma once

#include "dynamic_library.h"
#include "tessolan.h"

#include <string>

namespace tessolan_tools {

class block_library {
public:
    block_library() = default;
    explicit block_library(const std::string &path) { open(path); }

    // Loads the file (as dynamic_library::open does) and finds initialize
    // and update. On failure the library is left unloaded, and either
    // missing_export() names the first export it lacks or, when the file
    // did not load at all, load_error() says why.
    bool open(const std::string &path);
    void close();
    bool is_open() const { return initialize_ != nullptr && update_ != nullptr; }

    void initialize(const double *params, double *result) const { initialize_(params, result); }
    void update(const double *input, double *output) const { update_(input, output); }
    tessolan_initialize_fn initialize_export() const { return initialize_; }
    tessolan_update_fn update_export() const { return update_; }

    const std::string &load_error() const { return load_error_; }
    const char *missing_export() const { return missing_export_; }
    // Either failure as one sentence that names the file.
    std::string error() const;

private:
    dynamic_library library_;
    tessolan_initialize_fn initialize_ = nullptr;
    tessolan_update_fn update_ = nullptr;
    std::string path_;
    std::string load_error_;
    const char *missing_export_ = nullptr;
};

} // namespace tessolan_tools
