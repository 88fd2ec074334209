// SPDX-License-Identifier: MIT
#include "image_mutations.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessolan_test {

namespace {

// Parses 64-bit Mach-O and PE files held in memory, lists the slots their relocations adjust, and
// builds copies with one chosen fault planted. The layout functions walk the headers once and keep
// file offsets, which the later steps use to find and patch fields. Each mutator takes its offsets
// from the unaltered input and writes into a copy, so the caller's bytes stay as they were. Files
// are refused by require_thin first, after which is_mach_o alone picks the format. Input that
// can't be handled is reported by an exception.
template <class T>
T get(const file_bytes &file, std::uint64_t at) {
    // The offset is tested first so that the subtraction can't wrap. In a 10-byte file, a 4-byte
    // read at 8 leaves 10 - 8 = 2 bytes and throws.
    if (at > file.size() || file.size() - at < sizeof(T)) {
        throw std::runtime_error("a read past the end of the file at " + std::to_string(at));
    }
    T value{};
    std::memcpy(&value, file.data() + at, sizeof value);
    return value;
}

// Callers name T explicitly, because the width written must be the field's and not that of the
// expression passed in. The read through get throws before a byte is changed.
template <class T>
void put(file_bytes &file, std::uint64_t at, T value) {
    get<T>(file, at); // bounds
    std::memcpy(file.data() + at, &value, sizeof value);
}

// The size test comes first because get throws on a file under four bytes, where the answer wanted
// is just false.
bool is_mach_o(const file_bytes &file) { return file.size() >= 4 && get<std::uint32_t>(file, 0) == 0xFEEDFACFU; }

// Once this returns, a file that is not Mach-O starts with MZ, which is why the callers take their
// other branch as PE without a test.
void require_thin(const file_bytes &file) {
    if (!is_mach_o(file) && !(file.size() >= 2 && file[0] == 'M' && file[1] == 'Z')) {
        throw std::runtime_error("not a 64-bit Mach-O file or a PE file (a universal file has no single layout)");
    }
}

// ---------------------------------------------------------------------------
// Mach-O

struct mach_o_segment {
    // The command member is the load command's file offset, kept so that a mutator can patch
    // fields of that command.
    std::uint64_t command, vmaddr, vmsize;
    std::string name;
};

// Load commands start at offset 32, so 0 can stand for an absent command. The low member is the
// smallest segment address, the base that slot offsets are counted from.
struct mach_o_layout {
    std::vector<mach_o_segment> segments;
    std::uint64_t dyld_info = 0;   // the command's offset, 0 if none
    std::uint64_t id_dylib = 0;
    std::uint64_t low = 0;
};

mach_o_layout mach_o_layout_of(const file_bytes &file) {
    mach_o_layout layout;
    const std::uint32_t count = get<std::uint32_t>(file, 16);
    std::uint64_t at = 32;
    // Starts at the largest value so that the first segment's address replaces it.
    layout.low = ~std::uint64_t{0};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t cmd = get<std::uint32_t>(file, at);
        if (cmd == 0x19) {
            // The name field is 16 bytes and has no terminator when full; the 17th byte supplies
            // one.
            char name[17] = {};
            std::memcpy(name, file.data() + at + 8, 16);
            layout.segments.push_back({at, get<std::uint64_t>(file, at + 24), get<std::uint64_t>(file, at + 32), name});
            layout.low = std::min(layout.low, layout.segments.back().vmaddr);
        } else if (cmd == 0x80000022U || cmd == 0x22) {
            // Both command numbers share one layout, differing only in the high bit that marks a
            // command the dynamic linker must understand.
            layout.dyld_info = at;
        } else if (cmd == 0xD) {
            layout.id_dylib = at;
        }
        // Steps by the command's own stated size, so kinds not handled here are passed over.
        at += get<std::uint32_t>(file, at + 4);
    }
    // The rebases and the export trie are both found through this command, so nothing further can
    // be done without it.
    if (layout.dyld_info == 0) {
        throw std::runtime_error("no dyld information");
    }
    return layout;
}

// Seven bits a byte, lowest group first, with the high bit set on all but the last. The bytes 0x80
// 0x02 give 0 + (2 << 7) = 256. The offset is left just past the number, ready for the next
// operand.
std::uint64_t uleb(const file_bytes &file, std::uint64_t &at) {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t b = get<std::uint8_t>(file, at++);
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return value;
        }
    }
}

// The test comes at the end so that zero still writes one byte. 300 becomes 0xAC 0x02: the low
// seven bits, 0x2C, with the continuation bit, then 300 >> 7 = 2.
void put_uleb(file_bytes &out, std::uint64_t value) {
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            b |= 0x80;
        }
        out.push_back(b);
    } while (value != 0);
}

// The segment is an index in load command order, the order in which mach_o_layout keeps its
// segments.
struct mach_o_rebase {
    unsigned segment;
    std::uint64_t offset; // in the segment
};

// Runs the rebase opcodes as a small state machine whose state is the current segment and offset.
// The result keeps stream order, and relocations_of and with_relocations_dropped both rely on that
// order for their indices to agree.
std::vector<mach_o_rebase> mach_o_rebases(const file_bytes &file, const mach_o_layout &layout) {
    std::uint64_t at = get<std::uint32_t>(file, layout.dyld_info + 8);
    const std::uint64_t end = at + get<std::uint32_t>(file, layout.dyld_info + 12);
    std::vector<mach_o_rebase> rebases;
    unsigned segment = 0;
    std::uint64_t offset = 0;
    // Each rebase moves the offset past its 8-byte pointer and then the skip. Three with a skip of
    // 8 from 0x10 record 0x10, 0x20 and 0x30 and leave 0x40.
    const auto times = [&](std::uint64_t count, std::uint64_t skip) {
        for (std::uint64_t i = 0; i < count; ++i) {
            rebases.push_back({segment, offset});
            offset += 8 + skip;
        }
    };
    while (at < end) {
        const std::uint8_t op = get<std::uint8_t>(file, at++);
        const unsigned immediate = op & 0x0F;
        switch (op & 0xF0) {
        case 0x00:
            // This opcode ends the list even before the stated size is used up; what follows is
            // padding.
            return rebases;
        // Sets the pointer type, which is not kept: each slot is taken as an 8-byte pointer.
        case 0x10:
            break;
        case 0x20:
            segment = immediate;
            offset = uleb(file, at);
            break;
        case 0x30:
            offset += uleb(file, at);
            break;
        case 0x40:
            // The immediate counts pointers, not bytes: 0x43 moves the offset by 24.
            offset += 8 * std::uint64_t{immediate};
            break;
        case 0x50:
            times(immediate, 0);
            break;
        case 0x60:
            times(uleb(file, at), 0);
            break;
        case 0x70:
            times(1, uleb(file, at));
            break;
        case 0x80: {
            // The count is read in a statement of its own because both numbers advance the same
            // offset and C++ does not fix the order in which arguments are evaluated.
            const std::uint64_t count = uleb(file, at);
            times(count, uleb(file, at));
            break;
        }
        default:
            // The operands of an unknown opcode have no known length, so the stream can't be
            // followed past it.
            throw std::runtime_error("an unknown rebase opcode");
        }
    }
    return rebases;
}

// The rebases as opcodes of their own: each pointer set by segment and
// offset, one at a time.
file_bytes mach_o_rebase_opcodes(const std::vector<mach_o_rebase> &rebases) {
    file_bytes out{0x11}; // pointers
    for (const mach_o_rebase &r : rebases) {
        // The segment shares the byte with the opcode and must fit in four bits, as it does when
        // it came from such an immediate. Segment 2 at offset 0x100 is written as 0x22 0x80 0x02
        // 0x51.
        out.push_back(static_cast<std::uint8_t>(0x20 | r.segment));
        put_uleb(out, r.offset);
        // This also advances the offset by 8, but the next entry sets segment and offset afresh,
        // so dropping one entry does not shift the others.
        out.push_back(0x51); // one rebase
    }
    out.push_back(0x00);
    return out;
}

// The export trie's bytes.
std::pair<std::uint64_t, std::uint64_t> mach_o_export_range(const file_bytes &file, const mach_o_layout &layout) {
    return {get<std::uint32_t>(file, layout.dyld_info + 40), get<std::uint32_t>(file, layout.dyld_info + 44)};
}

// ---------------------------------------------------------------------------
// PE

struct pe_section {
    // File offset of the 40-byte section header, kept for patching its flags.
    std::uint64_t header;
    std::uint32_t address, virtual_size, raw_size, raw_at, flags;
};

struct pe_layout {
    std::uint64_t optional = 0;
    bool wide = false;
    std::uint64_t image_base = 0;
    std::vector<pe_section> sections;
    // The directories start after the fixed fields, which are longer in the 64-bit form, and take
    // 8 bytes each, address then size. Entry 5 of a 64-bit file is at 112 + 40 = 152.
    std::uint32_t directory_rva(unsigned index, const file_bytes &file) const {
        return get<std::uint32_t>(file, optional + (wide ? 112 : 96) + 8 * index);
    }
    std::uint32_t directory_size(unsigned index, const file_bytes &file) const {
        return get<std::uint32_t>(file, optional + (wide ? 112 : 96) + 8 * index + 4);
    }
    std::uint64_t file_offset(std::uint64_t rva) const {
        for (const pe_section &s : sections) {
            // Only addresses backed by bytes in the file qualify; the part of a section beyond its
            // raw size exists in memory alone. With a section at 0x2000 stored at 0x600, address
            // 0x2010 gives 0x610.
            if (rva >= s.address && rva - s.address < std::max(s.virtual_size, s.raw_size) && rva - s.address < s.raw_size) {
                return s.raw_at + (rva - s.address);
            }
        }
        throw std::runtime_error("no section holds address " + std::to_string(rva));
    }
};

pe_layout pe_layout_of(const file_bytes &file) {
    pe_layout layout;
    const std::uint32_t pe = get<std::uint32_t>(file, 0x3C);
    const std::uint64_t coff = pe + 4;
    const std::uint16_t count = get<std::uint16_t>(file, coff + 2);
    layout.optional = coff + 20;
    layout.wide = get<std::uint16_t>(file, layout.optional) == 0x20B;
    layout.image_base = layout.wide ? get<std::uint64_t>(file, layout.optional + 24)
                                    : get<std::uint32_t>(file, layout.optional + 28);
    // The optional header's length is read from the file, since it varies with the format and the
    // number of directories.
    std::uint64_t table = layout.optional + get<std::uint16_t>(file, coff + 16);
    for (std::uint16_t i = 0; i < count; ++i, table += 40) {
        // The header stores the virtual size before the address, the reverse of the member order
        // here.
        layout.sections.push_back({table, get<std::uint32_t>(file, table + 12), get<std::uint32_t>(file, table + 8),
                                   get<std::uint32_t>(file, table + 16), get<std::uint32_t>(file, table + 20),
                                   get<std::uint32_t>(file, table + 36)});
    }
    return layout;
}

// Each base relocation entry that adjusts something: where the entry lies
// in the file, and the slot.
struct pe_relocation {
    std::uint64_t entry_at;
    relocated_slot slot;
};

std::vector<pe_relocation> pe_relocations(const file_bytes &file, const pe_layout &layout) {
    const std::uint64_t start = layout.file_offset(layout.directory_rva(5, file));
    const std::uint64_t end = start + layout.directory_size(5, file);
    std::vector<pe_relocation> relocations;
    for (std::uint64_t at = start; at + 8 <= end;) {
        const std::uint32_t page = get<std::uint32_t>(file, at);
        const std::uint32_t block = get<std::uint32_t>(file, at + 4);
        // A block includes its own 8-byte header, so a smaller size is malformed, and a size of
        // zero would keep the loop in place forever.
        if (block < 8) {
            throw std::runtime_error("a malformed base relocation block");
        }
        for (std::uint64_t entry = at + 8; entry + 2 <= at + block; entry += 2) {
            const std::uint16_t value = get<std::uint16_t>(file, entry);
            const unsigned type = value >> 12;
            // The top four bits are the type, 3 for a 4-byte slot and 10 for an 8-byte one; the
            // low twelve are the offset in the page. 0xA123 in page 0x3000 is an 8-byte slot at
            // 0x3123.
            if (type == 3 || type == 10) {
                relocations.push_back({entry, {std::uint64_t{page} + (value & 0xFFFU), type == 10 ? 8U : 4U}});
            }
        }
        at += block;
    }
    return relocations;
}

// Replaces the first letter of a NUL-terminated name inside a range.
void rename_in(file_bytes &file, std::uint64_t start, std::uint64_t size, const std::string &name) {
    // The terminator is part of the search, so a longer name that merely begins with this one does
    // not match.
    const std::string needle = name + '\0';
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(start);
    const auto end = begin + static_cast<std::ptrdiff_t>(size);
    const auto found = std::search(begin, end, needle.begin(), needle.end());
    if (found == end) {
        throw std::runtime_error("no export named " + name + " in the export table");
    }
    *found = static_cast<unsigned char>(*found == 'X' ? 'Y' : 'X');
}

} // namespace

file_bytes read_file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return file_bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string &path, const file_bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Written bytes may sit in the stream's buffer, so a failure can first show at the flush;
    // testing it here reports it before the file is used.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

relocation_list relocations_of(const file_bytes &file) {
    require_thin(file);
    relocation_list list;
    if (is_mach_o(file)) {
        const mach_o_layout layout = mach_o_layout_of(file);
        list.linked_base = layout.low;
        for (const mach_o_rebase &r : mach_o_rebases(file, layout)) {
            // Turns a segment offset into one from the lowest segment. With segments at 0x4000 and
            // 0x8000, offset 0x10 in the second gives 0x4010. The at call throws when an opcode
            // names a segment the file lacks.
            list.slots.push_back({layout.segments.at(r.segment).vmaddr - layout.low + r.offset, 8});
        }
    } else {
        const pe_layout layout = pe_layout_of(file);
        list.linked_base = layout.image_base;
        for (const pe_relocation &r : pe_relocations(file, layout)) {
            // PE slots are already relative to the image base and need no conversion.
            list.slots.push_back(r.slot);
        }
    }
    return list;
}

// Drops the half-open range first to last, numbered as in relocations_of's slots; equal bounds
// drop nothing.
file_bytes with_relocations_dropped(const file_bytes &file, std::size_t first, std::size_t last) {
    require_thin(file);
    file_bytes out = file;
    if (is_mach_o(file)) {
        // The rebases again without those, appended to the file, and the
        // dyld information pointed at them.
        const mach_o_layout layout = mach_o_layout_of(file);
        std::vector<mach_o_rebase> rebases = mach_o_rebases(file, layout);
        if (first > last || last > rebases.size()) {
            throw std::runtime_error("no such rebases");
        }
        rebases.erase(rebases.begin() + static_cast<std::ptrdiff_t>(first),
                      rebases.begin() + static_cast<std::ptrdiff_t>(last));
        const file_bytes opcodes = mach_o_rebase_opcodes(rebases);
        // The size of the copy before the insertion is where the new opcodes will start, so this
        // must come before they are appended.
        put<std::uint32_t>(out, layout.dyld_info + 8, static_cast<std::uint32_t>(out.size()));
        put<std::uint32_t>(out, layout.dyld_info + 12, static_cast<std::uint32_t>(opcodes.size()));
        out.insert(out.end(), opcodes.begin(), opcodes.end());
    } else {
        // Entries that adjust nothing (type 0, padding).
        const std::vector<pe_relocation> relocations = pe_relocations(file, pe_layout_of(file));
        if (first > last || last > relocations.size()) {
            throw std::runtime_error("no such relocations");
        }
        for (std::size_t i = first; i < last; ++i) {
            // Zeroing the entry in place keeps the block's size and the position of all other
            // entries.
            put<std::uint16_t>(out, relocations[i].entry_at, 0);
        }
    }
    return out;
}

file_bytes with_export_renamed(const file_bytes &file, const std::string &name) {
    require_thin(file);
    file_bytes out = file;
    if (is_mach_o(file)) {
        // A trie edge ends with the name's last letters; the name spelt
        // from its start sits in one edge when no other export shares it.
        const auto [start, size] = mach_o_export_range(file, mach_o_layout_of(file));
        rename_in(out, start, size, name);
    } else {
        const pe_layout layout = pe_layout_of(file);
        // The search is confined to the export directory's range, so the same word elsewhere in
        // the file is left alone.
        const std::uint64_t start = layout.file_offset(layout.directory_rva(0, file));
        rename_in(out, start, layout.directory_size(0, file), name);
    }
    return out;
}

file_bytes with_code_writable(const file_bytes &file) {
    require_thin(file);
    file_bytes out = file;
    if (is_mach_o(file)) {
        for (const mach_o_segment &s : mach_o_layout_of(file).segments) {
            if (s.name == "__TEXT") {
                // Both the maximum and the initial protection gain the write bit, since the
                // initial one may not exceed the maximum.
                put<std::uint32_t>(out, s.command + 56, get<std::uint32_t>(file, s.command + 56) | 2);
                put<std::uint32_t>(out, s.command + 60, get<std::uint32_t>(file, s.command + 60) | 2);
                return out;
            }
        }
        throw std::runtime_error("no __TEXT segment");
    }
    for (const pe_section &s : pe_layout_of(file).sections) {
        if ((s.flags & 0x20000000U) != 0) {
            // Adds the write flag to the first executable section only.
            put<std::uint32_t>(out, s.header + 36, s.flags | 0x80000000U);
            return out;
        }
    }
    throw std::runtime_error("no executable section");
}

file_bytes with_code_run_at_load(const file_bytes &file) {
    require_thin(file);
    file_bytes out = file;
    if (is_mach_o(file)) {
        // The first section of a data segment retyped as initialiser pointers.
        for (const mach_o_segment &s : mach_o_layout_of(file).segments) {
            // The prefix also accepts names such as __DATA_CONST. The section count must not be
            // zero, as the code below patches the section header that directly follows the 72-byte
            // segment command.
            if (s.name.rfind("__DATA", 0) == 0 && get<std::uint32_t>(file, s.command + 64) != 0) {
                const std::uint64_t section = s.command + 72;
                // The low byte of the flags is the section type and 0x9 means initialiser
                // pointers; the attribute bits above it are kept.
                put<std::uint32_t>(out, section + 64, (get<std::uint32_t>(file, section + 64) & ~0xFFU) | 0x9);
                return out;
            }
        }
        throw std::runtime_error("no data section");
    }
    const pe_layout layout = pe_layout_of(file);
    for (const pe_section &s : layout.sections) {
        if ((s.flags & 0x20000000U) != 0) {
            // The entry point becomes the start of the first executable section, an address that
            // does lie in code.
            put<std::uint32_t>(out, layout.optional + 16, s.address);
            return out;
        }
    }
    throw std::runtime_error("no executable section");
}

file_bytes with_dependency(const file_bytes &file) {
    require_thin(file);
    file_bytes out = file;
    if (!is_mach_o(file)) {
        // The import directory pointed at the export directory, whose
        // library name and ordinal base lie where an import descriptor's
        // library name and address table do: an import from itself.
        const pe_layout layout = pe_layout_of(file);
        const std::uint64_t directories = layout.optional + (layout.wide ? 112 : 96);
        put<std::uint32_t>(out, directories + 8, layout.directory_rva(0, file));
        // 20 bytes is the size of one import descriptor.
        put<std::uint32_t>(out, directories + 12, 20);
        return out;
    }
    const mach_o_layout layout = mach_o_layout_of(file);
    if (layout.id_dylib == 0) {
        throw std::runtime_error("no identity command");
    }
    // The identity and dependency commands have the same layout, so changing the command number is
    // enough and no other command moves.
    put<std::uint32_t>(out, layout.id_dylib, 0xC); // a dependent library, named as itself
    return out;
}

} // namespace tessolan_test
