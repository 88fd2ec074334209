// SPDX-License-Identifier: MIT
// A 64-bit Mach-O dylib (or this processor's slice of a universal file):
// its segments mapped from the file with their initial protections, its
// rebase opcodes applied, its exports read from the export trie. Binds of
// any kind, dependent libraries, initialisers and chained fixups are
// refused: a library that needs none of them needs no dyld.
#include "image_mapper.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tessolan_test {

namespace {

// Turns one Mach-O slice into a mapped image in four steps, each relying on the one before. The
// load commands are checked and yield the segments and the places of the rebase and export tables;
// the segments are then mapped, which fixes the image's base and records its regions; rebasing
// writes through those mappings; and exports are accepted only if they fall in an executable
// region. Tables are parsed from the in-memory copy of the file, while adjusted pointers go to the
// mapping. The first failure ends the chain and leaves its message in the image.
constexpr std::uint32_t cpu_x86_64 = 0x01000007;
constexpr std::uint32_t cpu_arm64 = 0x0100000C;
#if defined(__x86_64__)
constexpr std::uint32_t own_cpu = cpu_x86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t own_cpu = cpu_arm64;
#else
// Equal to neither known type, so on any other processor files built for x86-64 or arm64 are
// refused.
constexpr std::uint32_t own_cpu = 0;
#endif

const char *cpu_name(std::uint32_t cpu) {
    return cpu == cpu_x86_64 ? "x86-64" : cpu == cpu_arm64 ? "arm64" : "another processor";
}

// Swaps the four bytes of a value read as little-endian: 0x07000001 becomes 0x01000007, the x86-64
// type.
std::uint32_t big_endian(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00U) | ((value << 8) & 0xFF0000U) | (value << 24);
}

// Load commands (the high bit: dyld must understand it).
constexpr std::uint32_t lc_required = 0x80000000U;
constexpr std::uint32_t lc_segment_64 = 0x19;
constexpr std::uint32_t lc_symtab = 0x2;
constexpr std::uint32_t lc_dysymtab = 0xB;
constexpr std::uint32_t lc_load_dylib = 0xC;
constexpr std::uint32_t lc_id_dylib = 0xD;
constexpr std::uint32_t lc_routines_64 = 0x1A;
constexpr std::uint32_t lc_lazy_load_dylib = 0x20;
constexpr std::uint32_t lc_dyld_info = 0x22;
// Commands are compared as whole words, so the high bit is part of the constant: this one is
// 0x80000033.
constexpr std::uint32_t lc_dyld_exports_trie = 0x33 | lc_required;
constexpr std::uint32_t lc_dyld_chained_fixups = 0x34 | lc_required;
constexpr std::uint32_t lc_load_weak_dylib = 0x18 | lc_required;
constexpr std::uint32_t lc_reexport_dylib = 0x1F | lc_required;
constexpr std::uint32_t lc_load_upward_dylib = 0x23 | lc_required;
constexpr std::uint32_t lc_dyld_info_only = lc_dyld_info | lc_required;

// Section types that would have dyld run code or bind symbols.
bool section_runs_or_binds(std::uint32_t type) {
    switch (type) {
    case 0x6:  // non-lazy symbol pointers
    case 0x7:  // lazy symbol pointers
    case 0x8:  // symbol stubs
    case 0x9:  // initialiser pointers
    case 0xA:  // terminator pointers
    case 0x11: // thread-local data, variables and initialisers
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16: // initialiser offsets
        return true;
    default:
        return false;
    }
}

// Addresses are as linked, and fileoff counts from the slice's start, not the file's. The initial
// protection is what gets applied; most is the ceiling the file allows, used only for checking.
struct segment {
    std::string name;
    std::uint64_t vmaddr, vmsize, fileoff, filesize;
    int initial, most;
};

// Translates the file's bits (1 read, 2 write, 4 execute) to the loader's flags: 5 becomes
// readable and executable.
int protection_of(std::uint32_t vm_prot) {
    return ((vm_prot & 1) != 0 ? readable : 0) | ((vm_prot & 2) != 0 ? writable : 0) |
           ((vm_prot & 4) != 0 ? executable : 0);
}

// A bounded cursor over the file's bytes. Once set, bad is not cleared, so a caller may read
// several values and test it once afterwards; a failed read gives 0. The creator must make sure
// that end lies within the file.
struct uleb_reader {
    const std::vector<unsigned char> &bytes;
    std::uint64_t at, end;
    bool bad = false;
    bool done() const { return at >= end; }
    std::uint8_t byte() {
        if (at >= end) {
            bad = true;
            return 0;
        }
        return bytes[static_cast<std::size_t>(at++)]; // below end, which lies in the file
    }
    std::uint64_t uleb() {
        std::uint64_t value = 0;
        // Seven bits per byte, lowest first, with the high bit meaning that more follow: 0x88 0x02
        // is 8 + (2 << 7) = 264. An eleventh byte would need a shift of 70, which is undefined for
        // 64 bits, so it is refused.
        for (unsigned shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            if (bad || shift > 63) {
                bad = true;
                return 0;
            }
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                return value;
            }
        }
    }
};

class mach_o_reader {
public:
    mach_o_reader(image_mapper &mapper, std::uint64_t slice) : m_(mapper), slice_(slice) {}

    bool map() {
        return read_commands() && map_segments() && rebase() && read_exports();
    }

private:
    bool read_commands() {
        const std::uint32_t magic = m_.get<std::uint32_t>(slice_);
        if (magic == 0xFEEDFACEU) {
            return m_.fail("a 32-bit Mach-O file; only 64-bit ones load");
        }
        if (magic != 0xFEEDFACFU) {
            return m_.fail("not a Mach-O file at its slice");
        }
        const std::uint32_t cpu = m_.get<std::uint32_t>(slice_ + 4);
        if (cpu != own_cpu) {
            return m_.fail(std::string("built for ") + cpu_name(cpu) + ", not for this processor");
        }
        // File type 6 is a dynamic library; programs and object files stop here.
        if (m_.get<std::uint32_t>(slice_ + 12) != 6) {
            return m_.fail("not a dynamic library (Mach-O file type " +
                           std::to_string(m_.get<std::uint32_t>(slice_ + 12)) + ")");
        }
        const std::uint32_t count = m_.get<std::uint32_t>(slice_ + 16);
        const std::uint32_t commands_size = m_.get<std::uint32_t>(slice_ + 20);
        // The 64-bit header is 32 bytes long, and the commands follow it directly.
        std::uint64_t at = slice_ + 32;
        const std::uint64_t end = at + commands_size;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t cmd = 0, size = 0;
            // A command must hold at least its own type and size. Without the minimum, a size of 0
            // would have the loop read the same command again and again.
            if (!m_.read(at, cmd) || !m_.read(at + 4, size) || size < 8 || at + size > end) {
                return m_.fail("load command " + std::to_string(i) + " runs past the commands");
            }
            if (!command(cmd, at, size)) {
                return false;
            }
            at += size;
        }
        if (segments_.empty()) {
            return m_.fail("no segments");
        }
        // Only the presence of a table is required here. One of size 0 passes and yields an image
        // without exports.
        if (!found_dyld_info_ && !found_trie_) {
            return m_.fail("no export table (neither dyld information nor an export trie)");
        }
        return true;
    }

    bool command(std::uint32_t cmd, std::uint64_t at, std::uint32_t size) {
        switch (cmd) {
        case lc_segment_64:
            return read_segment(at, size);
        case lc_dyld_info:
        case lc_dyld_info_only: {
            found_dyld_info_ = true;
            rebase_off_ = m_.get<std::uint32_t>(at + 8);
            rebase_size_ = m_.get<std::uint32_t>(at + 12);
            // Three offset and size pairs follow the rebase pair, for ordinary, weak and lazy
            // binds at 16, 24 and 32. A non-zero size in any of them means that a symbol must be
            // looked up elsewhere.
            for (std::uint64_t binds = 16; binds <= 32; binds += 8) {
                if (m_.get<std::uint32_t>(at + binds + 4) != 0) {
                    return m_.fail("binds symbols from other libraries");
                }
            }
            // A separate export trie takes precedence in either order: if it came first it is kept
            // here, and if it comes later it overwrites these values.
            if (!found_trie_) {
                export_off_ = m_.get<std::uint32_t>(at + 40);
                export_size_ = m_.get<std::uint32_t>(at + 44);
            }
            return true;
        }
        case lc_dyld_exports_trie:
            found_trie_ = true;
            export_off_ = m_.get<std::uint32_t>(at + 8);
            export_size_ = m_.get<std::uint32_t>(at + 12);
            return true;
        case lc_dyld_chained_fixups:
            return m_.fail("its fixups are chained, which this loader does not apply");
        case lc_load_dylib:
        case lc_load_weak_dylib:
        case lc_reexport_dylib:
        case lc_lazy_load_dylib:
        case lc_load_upward_dylib: {
            // The name is given as an offset from the start of the command and read up to its
            // terminator or the command's end, whichever comes first.
            std::uint32_t name = m_.get<std::uint32_t>(at + 8);
            std::string library;
            for (std::uint64_t c = at + name; c < at + size && m_.get<std::uint8_t>(c) != 0; ++c) {
                library += static_cast<char>(m_.get<std::uint8_t>(c));
            }
            return m_.fail("depends on " + library);
        }
        case lc_routines_64:
            return m_.fail("has an initialisation routine");
        case lc_dysymtab: {
            // The count of undefined symbols; any at all would need another library to supply
            // them.
            if (m_.get<std::uint32_t>(at + 28) != 0) {
                return m_.fail("has undefined symbols");
            }
            // The counts of external and local relocation entries, an older scheme than the rebase
            // opcodes. Ignoring them would leave pointers unadjusted.
            if (m_.get<std::uint32_t>(at + 68) != 0 || m_.get<std::uint32_t>(at + 76) != 0) {
                return m_.fail("has classic relocation entries, which this loader does not apply");
            }
            return true;
        }
        case lc_symtab:
        case lc_id_dylib:
            return true;
        default:
            // The rest (identity, build version, signature, function
            // starts...) changes nothing in memory; one that dyld must
            // understand and this loader does not is refused.
            if ((cmd & lc_required) != 0) {
                return m_.fail("has load command 0x" + hex(cmd) + ", which this loader does not know");
            }
            return true;
        }
    }

    static std::string hex(std::uint64_t value) {
        char text[20];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
        return text;
    }

    bool read_segment(std::uint64_t at, std::uint32_t size) {
        segment s;
        // The field is 16 bytes and has no terminator when the name fills it, so a 17th zero byte
        // ends the string.
        char name[17] = {};
        std::memcpy(name, m_.bytes.data() + at + 8, 16);
        s.name = name;
        s.vmaddr = m_.get<std::uint64_t>(at + 24);
        s.vmsize = m_.get<std::uint64_t>(at + 32);
        s.fileoff = m_.get<std::uint64_t>(at + 40);
        s.filesize = m_.get<std::uint64_t>(at + 48);
        s.most = protection_of(m_.get<std::uint32_t>(at + 56));
        s.initial = protection_of(m_.get<std::uint32_t>(at + 60));
        const std::uint32_t sections = m_.get<std::uint32_t>(at + 64);
        // Each section record takes 80 bytes after the 72-byte segment command, so two need 232.
        // The sum is done in 64 bits because a large count times 80 would wrap in 32.
        if (72 + std::uint64_t{sections} * 80 > size) {
            return m_.fail("segment " + s.name + " lists more sections than its command holds");
        }
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::uint64_t section = at + 72 + std::uint64_t{i} * 80;
            const std::uint32_t type = m_.get<std::uint32_t>(section + 64) & 0xFF;
            char section_name[17] = {};
            std::memcpy(section_name, m_.bytes.data() + section, 16);
            // An empty section of such a type has nothing to run or bind, so only those with a
            // non-zero size are refused.
            if (section_runs_or_binds(type) && m_.get<std::uint64_t>(section + 40) != 0) {
                return m_.fail("section " + s.name + "," + section_name + " has initialisers, thread-local "
                               "variables or symbol stubs");
            }
        }
        // Judged on the maximum protections, which is stricter than the check in protect(), where
        // only the initial ones are seen.
        if ((s.most & writable) != 0 && (s.most & executable) != 0) {
            return m_.fail("segment " + s.name + " may become both writable and executable");
        }
        // Otherwise the file's pages could be mapped over the segment that follows.
        if (s.filesize > s.vmsize) {
            return m_.fail("segment " + s.name + " holds more of the file than its size");
        }
        if (s.name == "__PAGEZERO") {
            return m_.fail("has a zero page, as programs do, not libraries");
        }
        segments_.push_back(s);
        return true;
    }

    // The lowest linked address becomes offset 0 of the image. Segments linked at 0x10000 (size
    // 0x4000) and 0x14000 (size 0x8000) reserve 0xC000 bytes, with the second at offset 0x4000.
    bool map_segments() {
        std::uint64_t low = ~std::uint64_t{0}, high = 0;
        for (const segment &s : segments_) {
            low = std::min(low, s.vmaddr);
            high = std::max(high, s.vmaddr + s.vmsize);
        }
        low_ = low;
        if (!m_.reserve(high - low, low)) {
            return false;
        }
        bool header_mapped = false;
        for (const segment &s : segments_) {
            const std::uint64_t offset = s.vmaddr - low;
            // Offsets count from the slice, so only the bytes from its start onward are available.
            // Touching a mapped page wholly past the file's end would raise SIGBUS.
            if (s.fileoff + s.filesize > m_.bytes.size() - slice_) {
                return m_.fail("segment " + s.name + " runs past the end of the file");
            }
            if (!m_.map_file(offset, slice_ + s.fileoff, s.filesize)) {
                return m_.fail("segment " + s.name + ": " + m_.image.error());
            }
            // The end of its last file page beyond the segment reads as zero.
            const std::uint64_t tail = std::min(m_.page_up(s.filesize), s.vmsize);
            // With 4 KiB pages, a filesize of 0x1234 and a vmsize of 0x3000, the bytes from 0x1234
            // to 0x2000 are cleared, which would otherwise show whatever follows in the file. The
            // third page is still reserved memory and already zero.
            if (tail > s.filesize) {
                std::memset(m_.image.base() + offset + s.filesize, 0, static_cast<std::size_t>(tail - s.filesize));
            }
            // The segment that starts at file offset 0 contains the Mach-O header, from which
            // export addresses are counted. The size test passes over segments with no file
            // content, whose offset may also be 0.
            if (s.fileoff == 0 && s.filesize != 0) {
                header_offset_ = offset;
                header_mapped = true;
            }
            // The region spans vmsize, so the zero-filled part gets the segment's protection as
            // well.
            m_.regions.push_back({"segment " + s.name, offset, s.vmsize, s.initial});
        }
        if (!header_mapped) {
            return m_.fail("no segment holds the header");
        }
        return true;
    }

    // The opcodes number segments from 0 in the order of their load commands, so segments_ must
    // keep that order.
    const segment *segment_at(std::uint64_t index) const {
        return index < segments_.size() ? &segments_[static_cast<std::size_t>(index)] : nullptr;
    }

    bool rebase_one(const segment &s, std::uint64_t offset) {
        // Written as a subtraction so that a huge offset cannot wrap past the test; all eight
        // bytes of the slot must fit.
        if (offset > s.vmsize || s.vmsize - offset < 8) {
            return m_.fail("a rebase lies outside segment " + s.name);
        }
        // The mapping is still writable at this point, so without this test a rebase could quietly
        // alter code or constants.
        if ((s.initial & writable) == 0) {
            return m_.fail("a rebase lies in segment " + s.name + ", which is not writable");
        }
        unsigned char *slot = m_.image.base() + (s.vmaddr - low_) + offset;
        std::uint64_t value = 0;
        // Copied out and back because the file's offsets need not be aligned to eight bytes.
        std::memcpy(&value, slot, sizeof value);
        // Adds the distance between where the image lies and where it was linked. Linked at
        // 0x180000000 and mapped at 0x7F0000000000, a pointer 0x180004010 becomes 0x7F0000004010.
        // Unsigned wrap-around gives the right result even when the base is below the linked
        // address.
        value += reinterpret_cast<std::uintptr_t>(m_.image.base()) - low_;
        std::memcpy(slot, &value, sizeof value);
        return true;
    }

    // Runs the opcodes as a small machine whose state is a current segment and an offset in it,
    // both carried from one opcode to the next. An empty table leaves the image as mapped.
    bool rebase() {
        uleb_reader r{m_.bytes, slice_ + rebase_off_, slice_ + rebase_off_ + rebase_size_};
        if (r.end > m_.bytes.size()) {
            return m_.fail("the rebase opcodes run past the end of the file");
        }
        const segment *s = nullptr;
        std::uint64_t offset = 0;
        // Adjusts count slots, moving past each pointer and then skip more bytes. The offset ends
        // beyond the last slot, where the next opcode carries on.
        const auto times = [&](std::uint64_t count, std::uint64_t skip) {
            if (s == nullptr) {
                return m_.fail("a rebase names no segment");
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                if (!rebase_one(*s, offset)) {
                    return false;
                }
                offset += 8 + skip;
            }
            return true;
        };
        while (!r.done()) {
            const std::uint8_t op = r.byte();
            const std::uint8_t immediate = op & 0x0F;
            bool ok = true;
            switch (op & 0xF0) {
            case 0x00: // done
                return true;
            case 0x10: // type: pointers only
                ok = immediate == 1 || m_.fail("a rebase of type " + std::to_string(immediate) + ", not a pointer");
                break;
            case 0x20:
                s = segment_at(immediate);
                offset = r.uleb();
                ok = s != nullptr || m_.fail("a rebase names segment " + std::to_string(immediate) + ", which is not there");
                break;
            case 0x30:
                // The sum may wrap, which lets a large operand move the offset backwards;
                // rebase_one checks the result before it is used.
                offset += r.uleb();
                break;
            case 0x40:
                // Here the advance is counted in pointers rather than bytes: an immediate of 3
                // moves 24 bytes.
                offset += std::uint64_t{immediate} * 8;
                break;
            case 0x50:
                ok = times(immediate, 0);
                break;
            case 0x60:
                ok = times(r.uleb(), 0);
                break;
            case 0x70: {
                const std::uint64_t skip = r.uleb();
                ok = times(1, skip);
                break;
            }
            // From offset 0x10, a count of 3 and a skip of 8 adjust the slots at 0x10, 0x20 and
            // 0x30 and leave the offset at 0x40.
            case 0x80: {
                const std::uint64_t count = r.uleb();
                const std::uint64_t skip = r.uleb();
                ok = times(count, skip);
                break;
            }
            default:
                ok = m_.fail("rebase opcode 0x" + hex(op) + ", which this loader does not know");
            }
            if (!ok) {
                return false;
            }
            // A truncated operand has read as 0, so the opcode may seem to succeed; this catches
            // it before the next one.
            if (r.bad) {
                return m_.fail("the rebase opcodes end in the middle of one");
            }
        }
        return true;
    }

    // Every terminal of the trie below a node, with the name so far.
    bool walk(std::uint64_t node, const std::string &prefix, int depth) {
        const std::uint64_t start = slice_ + export_off_;
        const std::uint64_t end = start + export_size_;
        // The depth limit ends the walk when a child offset leads back to one of its ancestors,
        // which would otherwise recurse without end.
        if (depth > 128 || node >= export_size_) {
            return m_.fail("the export trie is malformed");
        }
        uleb_reader r{m_.bytes, start + node, end};
        const std::uint64_t terminal = r.uleb();
        // The size of the export's own data leads straight to the children, however much of that
        // data is read below. It is 0 for a node that only joins longer names.
        const std::uint64_t children_at = r.at + terminal;
        if (terminal != 0) {
            const std::uint64_t flags = r.uleb();
            if ((flags & 0x08) != 0) {
                return m_.fail("export " + prefix + " is re-exported from another library");
            }
            if ((flags & 0x10) != 0) {
                return m_.fail("export " + prefix + " has a resolver, which would run at binding");
            }
            if ((flags & 0x03) != 0) {
                return m_.fail("export " + prefix + " is thread-local or absolute");
            }
            const std::uint64_t address = r.uleb();
            if (r.bad) {
                return m_.fail("the export trie is malformed");
            }
            // The trie gives addresses from the Mach-O header, while the image counts from its
            // lowest segment. The two differ when the header's segment is not the lowest.
            const std::uint64_t offset = header_offset_ + address;
            // Exported data is refused along with stray addresses, since only executable regions
            // count.
            if (!m_.in_code(offset)) {
                return m_.fail("export " + prefix + " does not point into code");
            }
            // Drops one leading underscore, so "_update" is stored as "update". A lone "_" or a
            // name without one is kept as it is.
            m_.add_export(prefix.size() > 1 && prefix[0] == '_' ? prefix.substr(1) : prefix, offset);
        }
        r.at = children_at;
        const std::uint8_t children = r.byte();
        for (std::uint8_t i = 0; i < children && !r.bad; ++i) {
            std::string edge;
            // Each edge carries only the letters added to the name so far: under the prefix "_up",
            // the edge "date" leads to "_update".
            for (std::uint8_t c = r.byte(); c != 0 && !r.bad; c = r.byte()) {
                edge += static_cast<char>(c);
            }
            const std::uint64_t child = r.uleb();
            if (r.bad || !walk(child, prefix + edge, depth + 1)) {
                // When the child itself failed, its more exact message is left in place; the
                // general one is for a broken edge or offset in this node.
                return r.bad ? m_.fail("the export trie is malformed") : false;
            }
        }
        return !r.bad || m_.fail("the export trie is malformed");
    }

    bool read_exports() {
        // Returns before walk(), which would call an empty trie malformed because even its root
        // lies outside it.
        if (export_size_ == 0) {
            return true; // no exports at all: the names are then missing
        }
        // This is the bound that walk() relies on when it hands its readers an end.
        if (slice_ + export_off_ + export_size_ > m_.bytes.size()) {
            return m_.fail("the export trie runs past the end of the file");
        }
        return walk(0, "", 0);
    }

    image_mapper &m_;
    // Where this Mach-O file starts within the whole file: 0 unless it came from a universal one.
    // Offsets taken from the load commands need it added.
    std::uint64_t slice_;
    std::vector<segment> segments_;
    std::uint64_t low_ = 0;
    std::uint64_t header_offset_ = 0;
    bool found_dyld_info_ = false;
    bool found_trie_ = false;
    std::uint64_t rebase_off_ = 0, rebase_size_ = 0, export_off_ = 0, export_size_ = 0;
};

} // namespace

bool map_mach_o(image_mapper &mapper) {
    std::uint64_t slice = 0;
    // The magic of a universal file is stored big-endian, so it appears byte-swapped in this
    // little-endian read, and the fields after it need swapping too.
    if (mapper.get<std::uint32_t>(0) == 0xBEBAFECAU) {
        // A universal file: the slice for this processor.
        const std::uint32_t count = big_endian(mapper.get<std::uint32_t>(4));
        bool found = false;
        std::string present;
        for (std::uint32_t i = 0; i < count && i < 64; ++i) {
            // Entries are 20 bytes each after an 8-byte header, so the second starts at 28. The
            // processor type comes first and the slice's offset 8 bytes in.
            const std::uint64_t entry = 8 + std::uint64_t{i} * 20;
            const std::uint32_t cpu = big_endian(mapper.get<std::uint32_t>(entry));
            // Collected for the message below, so a refusal tells which processors the file does
            // cover.
            present += std::string(present.empty() ? "" : ", ") + cpu_name(cpu);
            if (cpu == own_cpu) {
                slice = big_endian(mapper.get<std::uint32_t>(entry + 8));
                found = true;
            }
        }
        if (!found) {
            return mapper.fail("a universal file without a slice for this processor (it has " + present + ")");
        }
    }
    mapper.set_convention(image_calling_convention::native);
    return mach_o_reader(mapper, slice).map();
}

} // namespace tessolan_test
