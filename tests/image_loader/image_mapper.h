// SPDX-License-Identifier: MIT
// What the Mach-O and PE readers share: the file's bytes, bounded reads of
// them and of the mapped image, and the mapping itself (a reservation,
// parts of the file mapped into it, the protections at the end).
#pragma once

#include "loaded_image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessolan_test {

enum protection : int { readable = 1, writable = 2, executable = 4 };

struct image_region {
    std::string name;
    std::uint64_t offset; // from the image's base, page-aligned
    std::uint64_t size;
    int protection;
};

struct image_mapper {
    loaded_image &image;
    int fd;
    std::vector<unsigned char> bytes; // the whole file
    std::size_t page;
    std::vector<image_region> regions;

    bool fail(const std::string &why) {
        image.error_ = why;
        return false;
    }

    // A little-endian value of the file at an offset, false when it lies
    // (even in part) outside the file.
    template <class T>
    bool read(std::uint64_t offset, T &value) const {
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return true;
    }
    template <class T>
    T get(std::uint64_t offset) const {
        T value{};
        read(offset, value);
        return value;
    }
    // The same, of the mapped image (still writable while it is being set up).
    template <class T>
    bool read_mapped(std::uint64_t offset, T &value) const {
        if (offset > image.size_ || image.size_ - offset < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, image.base_ + offset, sizeof(T));
        return true;
    }
    // A NUL-terminated name in the mapped image, false when it runs off its end.
    bool name_mapped(std::uint64_t offset, std::string &name) const;

    std::uint64_t page_up(std::uint64_t value) const { return (value + page - 1) / page * page; }
    bool page_aligned(std::uint64_t value) const { return value % page == 0; }

    // Reserves size bytes, readable and writable, at an address other than
    // preferred (so that every relocation changes something).
    bool reserve(std::uint64_t size, std::uint64_t preferred);
    // Maps length bytes of the file from file_offset (both page-aligned
    // there) at offset into the reservation, privately and writable.
    bool map_file(std::uint64_t offset, std::uint64_t file_offset, std::uint64_t length);
    // Gives every region its protection and everything else none; refuses
    // a region both writable and executable.
    bool protect();

    void add_export(std::string name, std::uint64_t offset) { image.exports_.push_back({std::move(name), offset}); }
    void set_convention(image_calling_convention convention) { image.convention_ = convention; }
    // Whether an offset lies in an executable region.
    bool in_code(std::uint64_t offset) const;
};

bool map_mach_o(image_mapper &mapper);
bool map_pe(image_mapper &mapper);

} // namespace tessolan_test
