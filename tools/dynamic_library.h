// SPDX-License-Identifier: MIT
// Loading a dynamic library by file name and finding its exports, the way a
// host does it: dlopen/dlsym on POSIX, LoadLibrary/GetProcAddress on Windows.
#pragma once

#include <string>

namespace tessolan_tools {

class dynamic_library {
public:
    dynamic_library() = default;
    dynamic_library(const dynamic_library &) = delete;
    dynamic_library &operator=(const dynamic_library &) = delete;
    dynamic_library(dynamic_library &&other) noexcept;
    dynamic_library &operator=(dynamic_library &&other) noexcept;
    ~dynamic_library();

    // Loads the file at this path, absolute or relative to the current
    // directory (a bare file name included), never one found through the
    // loader's search path. On failure returns false and error() says why.
    bool open(const std::string &path);
    // Unloads it (idempotent).
    void close();
    bool is_open() const { return handle_ != nullptr; }

    // The address of an export, or nullptr when the library has none by that name.
    void *symbol(const char *name) const;

    const std::string &error() const { return error_; }

private:
    void *handle_ = nullptr;
    std::string error_;
};

// True when a library with this file name is currently loaded in the process
// (never loads it).
bool is_loaded(const std::string &path);

// The directory of the running executable, with a trailing separator, or ""
// when it cannot be found (and then, if why is given, the reason there).
std::string executable_directory(std::string *why = nullptr);

// The file name of the block library on this platform.
const char *default_library_file_name();

} // namespace tessolan_tools
