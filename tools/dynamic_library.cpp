// SPDX-License-Identifier: MIT
#include "dynamic_library.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tessolan_tools {

// Owns one loaded library at a time, with a Windows and a POSIX half behind the same interface.
// open() unloads the previous library before trying the new one, so a failed load leaves none;
// symbol() answers from the current handle, and close() or destruction releases it. Moving hands
// over the handle and nulls the source, so that only one object unloads it. The free functions ask
// the process about loaded modules and its own location and touch no object.
dynamic_library::dynamic_library(dynamic_library &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

dynamic_library &dynamic_library::operator=(dynamic_library &&other) noexcept {
    // Without this test a self-move would unload the library and lose the handle.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

dynamic_library::~dynamic_library() { close(); }

#if defined(_WIN32)

namespace {
std::string last_error_text() {
    // Read first, because later system calls may overwrite the thread's error code.
    const DWORD code = GetLastError();
    char *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the message and stores its address in text, which
    // is why a char ** is passed as char * and LocalFree must follow the copy.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length)
                                                         : "error " + std::to_string(code);
    LocalFree(text);
    // System messages usually end in CR LF, which would break the sentence they are put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}
} // namespace

bool dynamic_library::open(const std::string &path) {
    close();
    // A full path, so that LoadLibrary takes this file and searches nowhere
    // else; a trailing "." stops it from appending ".dll" to a name without
    // an extension. The library's own dependencies are looked for beside it.
    char full_path[32768];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full_path, full_path, nullptr);
    if (length == 0 || length >= sizeof full_path) {
        error_ = last_error_text();
        return false;
    }
    std::string file(full_path, length);
    const auto name_start = file.find_last_of("\\/");
    // Only the last component is searched, so a dot in a directory does not count: C:\v1.2\block
    // still gets its trailing dot.
    if (file.find('.', name_start == std::string::npos ? 0 : name_start) == std::string::npos) {
        file += '.';
    }
    handle_ = reinterpret_cast<void *>(LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (handle_ == nullptr) {
        error_ = last_error_text();
        return false;
    }
    error_.clear();
    return true;
}

void dynamic_library::close() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

void *dynamic_library::symbol(const char *name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool is_loaded(const std::string &path) {
    HMODULE module = nullptr;
    // The flag leaves the module's reference count alone, so there is nothing to release.
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module) != 0;
}

std::string executable_directory(std::string *why) {
    char buffer[32768];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A result equal to the buffer size means the path was cut, so it counts as a failure like 0.
    if (length == 0 || length >= sizeof buffer) {
        if (why != nullptr) {
            *why = "GetModuleFileName: " + (length == 0 ? last_error_text() : std::string("the path is too long"));
        }
        return "";
    }
    std::string path(buffer, length);
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char *default_library_file_name() { return "tessolan.dll"; }

#else

bool dynamic_library::open(const std::string &path) {
    close();
    // A name without a slash would go through the loader's search path;
    // "./" keeps it the file in the current directory.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not in a
    // later call; RTLD_LOCAL keeps the exports out of symbol lookup for other libraries.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror may return null, from which a std::string must not be built.
        const char *why = dlerror();
        error_ = why != nullptr ? why : "unknown error";
        return false;
    }
    error_.clear();
    return true;
}

void dynamic_library::close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void *dynamic_library::symbol(const char *name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

bool is_loaded(const std::string &path) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle); // drops the reference RTLD_NOLOAD took
    return true;
}

std::string executable_directory(std::string *why) {
#if defined(__linux__)
    // A buffer that the link fills is grown: the path may have been cut.
    for (std::size_t size = 4096; size <= (std::size_t{1} << 20); size *= 2) {
        std::string path(size, '\0');
        // readlink neither ends the text with a zero nor reports a cut, so a length equal to size
        // is ambiguous and the next round doubles the buffer, from 4096 up to 1048576 bytes.
        const ssize_t length = readlink("/proc/self/exe", path.data(), size);
        if (length < 0) {
            if (why != nullptr) {
                *why = std::string("/proc/self/exe: ") + std::strerror(errno);
            }
            return "";
        }
        if (static_cast<std::size_t>(length) < size) {
            path.resize(static_cast<std::size_t>(length));
            const auto slash = path.find_last_of('/');
            if (path.empty() || path[0] != '/' || slash == std::string::npos) {
                break; // not a path (the file was deleted, or it is no file at all)
            }
            // The slash is kept: /opt/x/bin/host gives /opt/x/bin/, ready for a file name to be
            // appended.
            return path.substr(0, slash + 1);
        }
    }
    if (why != nullptr) {
        *why = "/proc/self/exe does not give a path";
    }
    return "";
#else
    if (why != nullptr) {
        *why = "this system does not tell a program where it lies";
    }
    return "";
#endif
}

const char *default_library_file_name() {
#if defined(__APPLE__)
    return "libtessolan.dylib";
#else
    return "libtessolan.so";
#endif
}

#endif

} // namespace tessolan_tools
