// SPDX-License-Identifier: MIT
// A PE DLL for x64, x86 or ARM64: its headers mapped from the file, its
// sections copied to their addresses with their own protections, its base
// relocations applied at an address other than its preferred one, its
// exports read from the export directory. Imports, delay-loaded imports,
// thread-local storage (whose callbacks run at load), an entry point and
// forwarded exports are refused.
#include "image_mapper.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tessolan_test {

namespace {

// Turns the bytes of a DLL held by the mapper into an image laid out in memory. The header step
// checks the format and keeps the sizes, the section table's position and the data directories;
// the section step reserves the image and copies into it. The import, relocation and export steps
// then read through addresses within that image, so they can only follow the copy. The first step
// to return false ends the load. Regions, exports and the calling convention are left in the
// mapper, while the reader keeps only parsed header values and is discarded.
constexpr std::uint16_t machine_amd64 = 0x8664;
constexpr std::uint16_t machine_i386 = 0x14C;
constexpr std::uint16_t machine_arm64 = 0xAA64;
#if defined(__x86_64__)
constexpr std::uint16_t own_machine = machine_amd64;
#elif defined(__i386__)
constexpr std::uint16_t own_machine = machine_i386;
#elif defined(__aarch64__)
constexpr std::uint16_t own_machine = machine_arm64;
#else
// Zero equals none of the three machine values, so x64, x86 and ARM64 files are all refused at the
// machine check.
constexpr std::uint16_t own_machine = 0;
#endif

const char *machine_name(std::uint16_t machine) {
    return machine == machine_amd64 ? "x64" : machine == machine_i386 ? "x86" : machine == machine_arm64 ? "ARM64"
                                                                                                          : "another processor";
}

// Data directories.
constexpr unsigned directory_export = 0;
constexpr unsigned directory_import = 1;
constexpr unsigned directory_base_relocation = 5;
constexpr unsigned directory_thread_local = 9;
constexpr unsigned directory_delay_import = 13;
constexpr unsigned directory_runtime_header = 14;

constexpr std::uint32_t section_execute = 0x20000000;
constexpr std::uint32_t section_read = 0x40000000;
constexpr std::uint32_t section_write = 0x80000000;

class pe_reader {
public:
    explicit pe_reader(image_mapper &mapper) : m_(mapper) {}

    bool map() { return read_headers() && map_sections() && check_imports() && relocate() && read_exports(); }

private:
    // The rva counts from the start of the mapped image, not of the file, so it is read with
    // read_mapped rather than get.
    struct directory {
        std::uint32_t rva = 0, size = 0;
    };

    bool read_headers() {
        const std::uint32_t pe = m_.get<std::uint32_t>(0x3C);
        if (m_.get<std::uint32_t>(pe) != 0x00004550U) {
            return m_.fail("no PE signature");
        }
        const std::uint64_t coff = pe + 4;
        machine_ = m_.get<std::uint16_t>(coff);
        if (machine_ != own_machine) {
            return m_.fail(std::string("built for ") + machine_name(machine_) + ", not for this processor");
        }
        if ((m_.get<std::uint16_t>(coff + 18) & 0x2000) == 0) {
            return m_.fail("not a DLL");
        }
        sections_ = m_.get<std::uint16_t>(coff + 2);
        const std::uint16_t optional_size = m_.get<std::uint16_t>(coff + 16);
        const std::uint64_t optional = coff + 20;
        section_table_ = optional + optional_size;
        const std::uint16_t magic = m_.get<std::uint16_t>(optional);
        const bool wide = magic == 0x20B;
        if (!wide && magic != 0x10B) {
            return m_.fail("an optional header of unknown kind");
        }
        // Only x86 goes with the narrow header: an x86 file with magic 0x20B or an x64 file with
        // 0x10B is refused, since the field offsets below depend on the width.
        if (wide != (machine_ != machine_i386)) {
            return m_.fail("an optional header of the wrong width for its processor");
        }
        if (m_.get<std::uint32_t>(optional + 16) != 0) {
            return m_.fail("has an entry point, which would run at load");
        }
        preferred_ = wide ? m_.get<std::uint64_t>(optional + 24) : m_.get<std::uint32_t>(optional + 28);
        const std::uint32_t alignment = m_.get<std::uint32_t>(optional + 32);
        image_size_ = m_.get<std::uint32_t>(optional + 56);
        headers_size_ = m_.get<std::uint32_t>(optional + 60);
        // Protections hold for whole pages, so two sections must not share one. An alignment of
        // 0x1000 passes with 4 KiB pages but is refused where pages are 16 KiB.
        if (alignment == 0 || alignment % m_.page != 0) {
            return m_.fail("sections aligned to " + std::to_string(alignment) + " bytes, less than a page");
        }
        // The directory count is the four bytes just before the first directory, at 108 in a wide
        // header and 92 in a narrow one. Directories the file does not list keep size 0, which the
        // checks below take as absent.
        const std::uint64_t directories = optional + (wide ? 112 : 96);
        const std::uint32_t count = m_.get<std::uint32_t>(directories - 4);
        for (unsigned i = 0; i < 16 && i < count; ++i) {
            directories_[i] = {m_.get<std::uint32_t>(directories + 8 * i), m_.get<std::uint32_t>(directories + 8 * i + 4)};
        }
        // The full count is checked, though at most 16 entries are kept. Sixteen in a wide header
        // need 112 + 128 = 240 bytes of optional header. The second test puts every 40-byte
        // section header inside the file, which the direct copy of a section's name relies on.
        if (directories + 8 * std::uint64_t{count} > section_table_ ||
            section_table_ + 40 * std::uint64_t{sections_} > m_.bytes.size()) {
            return m_.fail("its headers run into each other or past the file");
        }
        if (directories_[directory_thread_local].size != 0) {
            return m_.fail("has thread-local storage, whose callbacks would run at load");
        }
        if (directories_[directory_delay_import].size != 0) {
            return m_.fail("has delay-loaded imports");
        }
        if (directories_[directory_runtime_header].size != 0) {
            return m_.fail("is a managed-code image");
        }
        if (directories_[directory_base_relocation].size == 0) {
            return m_.fail("has no base relocations, so it loads only at its preferred address");
        }
        set_convention();
        return true;
    }

    void set_convention() {
        // Code in an x64 DLL expects its arguments in the registers of the Microsoft convention,
        // which differ from those of System V callers, so the mapper has to know before an export
        // is called.
        m_.set_convention(machine_ == machine_amd64 ? image_calling_convention::microsoft_x64
                                                    : image_calling_convention::native);
    }

    bool map_sections() {
        if (!m_.reserve(image_size_, preferred_)) {
            return false;
        }
        const std::uint64_t headers = m_.page_up(headers_size_);
        if (headers > m_.image.size() || headers > m_.page_up(m_.bytes.size())) {
            return m_.fail("its headers are larger than the image or the file");
        }
        if (!m_.map_file(0, 0, headers)) {
            return false;
        }
        // Whole pages were mapped, so the file's bytes after the headers came along; they are
        // cleared up to the page end. With headers of 0x400 bytes and 4 KiB pages, 0x400 to 0xFFF
        // become zero.
        std::memset(m_.image.base() + headers_size_, 0, static_cast<std::size_t>(headers - headers_size_));
        m_.regions.push_back({"the headers", 0, headers, readable});
        for (std::uint16_t i = 0; i < sections_; ++i) {
            const std::uint64_t at = section_table_ + 40 * std::uint64_t{i};
            // A name of eight characters has no terminator in the file; the ninth byte supplies
            // it.
            char name[9] = {};
            std::memcpy(name, m_.bytes.data() + at, 8);
            const std::string label = std::string("section ") + name;
            std::uint64_t virtual_size = m_.get<std::uint32_t>(at + 8);
            const std::uint64_t address = m_.get<std::uint32_t>(at + 12);
            const std::uint64_t raw_size = m_.get<std::uint32_t>(at + 16);
            const std::uint64_t raw_at = m_.get<std::uint32_t>(at + 20);
            const std::uint32_t flags = m_.get<std::uint32_t>(at + 36);
            if (virtual_size == 0) {
                virtual_size = raw_size;
            }
            // Testing address against the image size first keeps the subtraction from wrapping.
            // Starting at or after the rounded headers keeps a section from overwriting the header
            // pages.
            if (address < headers || address > image_size_ || image_size_ - address < virtual_size ||
                !m_.page_aligned(address)) {
                return m_.fail(label + " lies outside the image or off a page boundary");
            }
            // Raw data is padded to the file's alignment and may exceed the section, or fall short
            // of it. Raw 0x400 with virtual 0x310 copies 0x310 bytes; raw 0x200 with virtual
            // 0x1234 copies 0x200 and leaves the rest unwritten here.
            const std::uint64_t copied = std::min(raw_size, virtual_size);
            if (raw_at > m_.bytes.size() || m_.bytes.size() - raw_at < copied) {
                return m_.fail(label + " runs past the end of the file");
            }
            std::memcpy(m_.image.base() + address, m_.bytes.data() + raw_at, static_cast<std::size_t>(copied));
            const int protection = ((flags & section_read) != 0 ? readable : 0) |
                                   ((flags & section_write) != 0 ? writable : 0) |
                                   ((flags & section_execute) != 0 ? executable : 0);
            // The protection is only recorded at this point: relocate still has to write into
            // sections whose flags may not allow writing.
            m_.regions.push_back({label, address, virtual_size, protection});
        }
        return true;
    }

    bool check_imports() {
        const directory d = directories_[directory_import];
        for (std::uint64_t at = d.rva; d.size != 0; at += 20) {
            std::uint32_t name = 0, first_thunk = 0, lookup = 0;
            if (!m_.read_mapped(at, lookup) || !m_.read_mapped(at + 12, name) || !m_.read_mapped(at + 16, first_thunk)) {
                return m_.fail("the import directory runs past the image");
            }
            // A directory can be present and still import nothing: a first descriptor with these
            // three fields zero is its terminator. One zero field is not enough, as a descriptor
            // may lack a lookup table and still name a library.
            if (name == 0 && first_thunk == 0 && lookup == 0) {
                return true;
            }
            std::string library;
            m_.name_mapped(name, library);
            return m_.fail("imports from " + library);
        }
        return true;
    }

    bool relocate() {
        const directory d = directories_[directory_base_relocation];
        // Unsigned wraparound makes this work for an image below its preferred address too.
        // Preferred at 0x180000000 and loaded at 0x10000000, a stored 0x180001000 becomes
        // 0x10001000. At the preferred address the delta is 0 and the blocks are still checked.
        const std::uint64_t delta = reinterpret_cast<std::uintptr_t>(m_.image.base()) - preferred_;
        std::uint64_t at = d.rva;
        const std::uint64_t end = std::uint64_t{d.rva} + d.size;
        while (at + 8 <= end) {
            std::uint32_t page = 0, block = 0;
            // A block's size includes its own 8-byte header. A smaller size, above all 0, would
            // keep the outer loop from advancing past it.
            if (!m_.read_mapped(at, page) || !m_.read_mapped(at + 4, block) || block < 8 || at + block > end) {
                return m_.fail("a base relocation block runs past the relocations");
            }
            for (std::uint64_t entry = at + 8; entry + 2 <= at + block; entry += 2) {
                std::uint16_t value = 0;
                m_.read_mapped(entry, value);
                // The top four bits are the type and the low twelve the offset in the block's
                // page: 0xA123 with page 0x2000 is type 10, an 8-byte address at 0x2123. Type 3 is
                // a 4-byte address.
                const unsigned type = value >> 12;
                const std::uint64_t target = std::uint64_t{page} + (value & 0xFFFU);
                const std::uint64_t width = type == 10 ? 8 : type == 3 ? 4 : 0;
                if (type == 0) {
                    continue; // padding
                }
                if (width == 0) {
                    return m_.fail("base relocation of type " + std::to_string(type) + ", which this loader does not apply");
                }
                if (target < m_.page_up(headers_size_) || target > image_size_ || image_size_ - target < width) {
                    return m_.fail("a base relocation lies outside the sections");
                }
                unsigned char *slot = m_.image.base() + target;
                if (width == 8) {
                    std::uint64_t v = 0;
                    std::memcpy(&v, slot, 8);
                    v += delta;
                    std::memcpy(slot, &v, 8);
                } else {
                    std::uint32_t v = 0;
                    std::memcpy(&v, slot, 4);
                    // Only the low 32 bits of the delta matter: an x86 image preferring 0x10000000
                    // and loaded at 0x400000 turns 0x10001234 into 0x401234.
                    v = static_cast<std::uint32_t>(v + delta);
                    std::memcpy(slot, &v, 4);
                }
            }
            at += block;
        }
        return true;
    }

    bool read_exports() {
        const directory d = directories_[directory_export];
        if (d.size == 0) {
            return true; // no exports at all: the names are then missing
        }
        std::uint32_t functions = 0, names = 0, function_table = 0, name_table = 0, ordinal_table = 0;
        if (!m_.read_mapped(d.rva + 20, functions) || !m_.read_mapped(d.rva + 24, names) ||
            !m_.read_mapped(d.rva + 28, function_table) || !m_.read_mapped(d.rva + 32, name_table) ||
            !m_.read_mapped(d.rva + 36, ordinal_table)) {
            return m_.fail("the export directory runs past the image");
        }
        for (std::uint32_t i = 0; i < names; ++i) {
            std::uint32_t name_at = 0, function = 0;
            std::uint16_t ordinal = 0;
            std::string name;
            if (!m_.read_mapped(name_table + 4 * std::uint64_t{i}, name_at) ||
                !m_.read_mapped(ordinal_table + 2 * std::uint64_t{i}, ordinal) || !m_.name_mapped(name_at, name)) {
                return m_.fail("export name " + std::to_string(i) + " lies outside the image");
            }
            // The ordinal table holds plain indexes into the function table, without the
            // directory's ordinal base: ordinal 5 reads the address at function_table + 20.
            // Functions exported without a name are not added.
            if (ordinal >= functions || !m_.read_mapped(function_table + 4 * std::uint64_t{ordinal}, function)) {
                return m_.fail("export " + name + " has no address");
            }
            // An address inside the export directory itself points to the text of a forwarder, not
            // to code. With the directory at 0x3000 and size 0x200, 0x3150 is forwarded and 0x3200
            // is not.
            if (function >= d.rva && function - d.rva < d.size) {
                return m_.fail("export " + name + " is forwarded to another library");
            }
            if (!m_.in_code(function)) {
                return m_.fail("export " + name + " does not point into code");
            }
            m_.add_export(name, function);
        }
        return true;
    }

    // Borrowed, so the mapper must outlive the reader; it also holds all results.
    image_mapper &m_;
    std::uint16_t machine_ = 0;
    std::uint16_t sections_ = 0;
    std::uint64_t section_table_ = 0;
    std::uint64_t preferred_ = 0;
    std::uint64_t image_size_ = 0;
    // As the file gives it, not rounded; code that compares it with section addresses rounds it up
    // to a page first.
    std::uint64_t headers_size_ = 0;
    directory directories_[16] = {};
};

} // namespace

bool map_pe(image_mapper &mapper) { return pe_reader(mapper).map(); }

} // namespace tessolan_test
