// SPDX-License-Identifier: MIT
// A Mach-O dylib or a PE DLL mapped into this Linux process by the tests
// themselves, so that the machine code of a macOS or Windows build runs
// here (natively, or under qemu-user for arm64). It does what the system's
// loader would do for a library that needs nothing from anyone: maps each
// segment or section with its own protections, applies the file's rebases
// or base relocations, and finds exports through the file's own export
// table. It runs nothing of the file, and refuses a file that would need
// more: imports or dependent libraries, code run at load (initialisers, an
// entry point, thread-local callbacks), a segment both writable and
// executable, or a fixup it does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessolan_test {

enum class image_format { other, mach_o, pe };

// What the file's first bytes say it is (a universal Mach-O file counts as
// Mach-O); other for anything else, an unreadable file included.
image_format image_format_of(const std::string &path);

// How the mapped code expects to be called from this process.
enum class image_calling_convention {
    native,       // this process's own C convention
    microsoft_x64 // x64 Windows code called from x86-64 Linux
};

class loaded_image {
public:
    loaded_image() = default;
    loaded_image(const loaded_image &) = delete;
    loaded_image &operator=(const loaded_image &) = delete;
    ~loaded_image() { close(); }

    // Maps the file. On failure nothing stays mapped and error() says why.
    bool open(const std::string &path);
    // Unmaps it (idempotent).
    void close();
    bool is_open() const { return base_ != nullptr; }

    // The address of an export found through the file's export table
    // (Mach-O names carry a leading underscore there; give the C name), or
    // nullptr when it has none by that name.
    void *symbol(const char *name) const;
    image_calling_convention calling_convention() const { return convention_; }

    const std::string &error() const { return error_; }

    // Where the image lies, for the loader's own tests.
    unsigned char *base() const { return base_; }
    std::size_t size() const { return size_; }

    // What the format readers fill in; one place, so that closing and the
    // protections are handled once.
    struct export_entry {
        std::string name; // the C name
        std::uint64_t offset; // from the image's base
    };

private:
    friend struct image_mapper;
    unsigned char *base_ = nullptr;
    std::size_t size_ = 0;
    std::vector<export_entry> exports_;
    image_calling_convention convention_ = image_calling_convention::native;
    std::string error_;
};

// True when some mapping of this file (the same device and inode) lies in
// the process, whoever made it.
bool file_is_mapped(const std::string &path);

} // namespace tessolan_test
