// SPDX-License-Identifier: MIT
#include "loaded_image.h"

#include "image_mapper.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessolan_test {

namespace {

// Maps an image file into this process and later answers questions about it. Opening picks a
// format from the first bytes, reads the whole file into memory for parsing, and hands a mapper to
// that format's reader, which reserves address space, maps pieces of the file into it and records
// regions and exports in the shared mapper and image. Only after the reader has finished writing
// are the final protections set, from the recorded regions. Any failure tears down the partial
// image and keeps the message.
std::string system_error(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

// A file shorter than four bytes counts as other, like one that cannot be opened. 32-bit Mach-O
// magic is accepted here too, so that the reader can refuse it with a more exact message.
image_format image_format_of(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char magic[4] = {};
    if (!file.read(reinterpret_cast<char *>(magic), sizeof magic)) {
        return image_format::other;
    }
    // The bytes CF FA ED FE give 0xFEEDFACF, whatever this machine's byte order. The last byte is
    // widened before its shift, since 0xFE << 24 would overflow an int.
    const std::uint32_t little = static_cast<std::uint32_t>(magic[0] | magic[1] << 8 | magic[2] << 16) |
                                 static_cast<std::uint32_t>(magic[3]) << 24;
    if (little == 0xFEEDFACFU || little == 0xFEEDFACEU || little == 0xBEBAFECAU) {
        return image_format::mach_o;
    }
    if (magic[0] == 'M' && magic[1] == 'Z') {
        return image_format::pe;
    }
    return image_format::other;
}

// Reads from the mapped image, not the file's bytes, and stops at the image's end: a name with no
// terminator before it gives false.
bool image_mapper::name_mapped(std::uint64_t offset, std::string &name) const {
    name.clear();
    for (std::uint64_t at = offset; at < image.size_; ++at) {
        const char c = static_cast<char>(image.base_[at]);
        if (c == '\0') {
            return true;
        }
        name += c;
    }
    return false;
}

bool image_mapper::reserve(std::uint64_t wanted, std::uint64_t preferred) {
    if (page_up(wanted) > std::numeric_limits<std::size_t>::max() / 2) {
        return fail("an image larger than this process can hold");
    }
    // Every size and offset past here is checked against this one.
    const auto size = static_cast<std::size_t>(page_up(wanted));
    // Writable anonymous memory, so parts that no file page later covers already read as zero.
    void *first = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (first == MAP_FAILED) {
        return fail(system_error("cannot reserve the image's address space"));
    }
    void *chosen = first;
    // If the kernel happens to offer the linked address, a second range is taken while the first
    // is still held, so the two must differ. The image then has a non-zero slide, and a pointer
    // left unadjusted is wrong rather than right by luck.
    if (reinterpret_cast<std::uintptr_t>(first) == preferred) {
        chosen = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        munmap(first, size);
        if (chosen == MAP_FAILED) {
            return fail(system_error("cannot reserve the image's address space"));
        }
    }
    image.base_ = static_cast<unsigned char *>(chosen);
    image.size_ = size;
    return true;
}

bool image_mapper::map_file(std::uint64_t offset, std::uint64_t file_offset, std::uint64_t length) {
    if (!page_aligned(offset) || !page_aligned(file_offset)) {
        return fail("a segment's address or file offset is not on a page boundary");
    }
    // mmap refuses a zero length; such a segment simply keeps the reserved zero pages.
    if (length == 0) {
        return true;
    }
    // MAP_FIXED silently replaces whatever is already mapped there, so the whole page-rounded
    // range must first be shown to lie in the reservation.
    if (offset > image.size_ || image.size_ - offset < page_up(length)) {
        return fail("a segment lies outside the image");
    }
    // Writable for now, whatever the final protection, because fixups are still to be written.
    // MAP_PRIVATE keeps those writes out of the file.
    void *at = mmap(image.base_ + offset, static_cast<std::size_t>(page_up(length)), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
                    static_cast<off_t>(file_offset));
    if (at == MAP_FAILED) {
        return fail(system_error("cannot map a segment"));
    }
    return true;
}

bool image_mapper::protect() {
    for (const image_region &region : regions) {
        if ((region.protection & writable) != 0 && (region.protection & executable) != 0) {
            return fail(region.name + " is both writable and executable");
        }
    }
    // Everything is closed first, so gaps between regions fault on access instead of staying
    // writable. No fixup can be written after this.
    if (mprotect(image.base_, image.size_, PROT_NONE) != 0) {
        return fail(system_error("cannot protect the image"));
    }
    for (const image_region &region : regions) {
        const int native = ((region.protection & readable) != 0 ? PROT_READ : 0) |
                           ((region.protection & writable) != 0 ? PROT_WRITE : 0) |
                           ((region.protection & executable) != 0 ? PROT_EXEC : 0);
        const auto size = static_cast<std::size_t>(page_up(region.size));
        if (size == 0) {
            continue;
        }
        if (!page_aligned(region.offset) || region.offset > image.size_ || image.size_ - region.offset < size) {
            return fail(region.name + " lies outside the image or off a page boundary");
        }
        if (mprotect(image.base_ + region.offset, size, native) != 0) {
            return fail(system_error(("cannot protect " + region.name).c_str()));
        }
    }
    return true;
}

// Uses the regions' exact sizes, not page-rounded ones, and sees only regions recorded so far, so
// segments must be mapped before exports are checked.
bool image_mapper::in_code(std::uint64_t offset) const {
    for (const image_region &region : regions) {
        if ((region.protection & executable) != 0 && offset >= region.offset && offset - region.offset < region.size) {
            return true;
        }
    }
    return false;
}

bool loaded_image::open(const std::string &path) {
    close();
    error_.clear();
    const image_format format = image_format_of(path);
    if (format == image_format::other) {
        error_ = "not a Mach-O or PE file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = system_error("cannot open it");
        return false;
    }
    image_mapper mapper{*this, fd, {}, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), {}};
    {
        std::ifstream file(path, std::ios::binary);
        mapper.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const bool mapped = format == image_format::mach_o ? map_mach_o(mapper) : map_pe(mapper);
    ::close(fd); // the mappings keep the file
    if (!mapped || !mapper.protect()) {
        const std::string why = error_;
        // Unmaps what was reserved and drops any exports already recorded, so is_open() and
        // symbol() show nothing of a half-loaded file.
        close();
        error_ = why;
        return false;
    }
    return true;
}

void loaded_image::close() {
    if (base_ != nullptr) {
        munmap(base_, size_);
    }
    base_ = nullptr;
    size_ = 0;
    exports_.clear();
    convention_ = image_calling_convention::native;
}

// The first entry wins if a name occurs twice. The pointer dangles once the image is closed or
// another is opened.
void *loaded_image::symbol(const char *name) const {
    for (const export_entry &entry : exports_) {
        if (entry.name == name) {
            return base_ + entry.offset;
        }
    }
    return nullptr;
}

bool file_is_mapped(const std::string &path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        return false;
    }
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset major:minor inode path
        std::istringstream fields(line);
        std::string address, permissions, offset, device;
        unsigned long long inode = 0;
        // Anonymous mappings have inode 0 and belong to no file. The path is not compared, so
        // another name for the same file still matches.
        if (!(fields >> address >> permissions >> offset >> device >> inode) || inode == 0) {
            continue;
        }
        unsigned major_number = 0, minor_number = 0;
        // The device is in hexadecimal: "08:10" is major 8, minor 16. It must match as well, since
        // inode numbers repeat across devices.
        if (std::sscanf(device.c_str(), "%x:%x", &major_number, &minor_number) != 2) {
            continue;
        }
        if (inode == file.st_ino && major_number == major(file.st_dev) && minor_number == minor(file.st_dev)) {
            return true;
        }
    }
    return false;
}

} // namespace tessolan_test
