// SPDX-License-Identifier: MIT
// Faults planted in a good Mach-O dylib or PE DLL, for the loader's own
// tests: one relocation dropped, an export renamed, code made writable,
// and what the loader must refuse (a dependent library, an entry point,
// an initialiser). Read with their own small parsers, independently of the
// loader's. Each throws std::runtime_error when the file lacks what it
// would change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessolan_test {

using file_bytes = std::vector<unsigned char>;

file_bytes read_file_bytes(const std::string &path);
void write_file_bytes(const std::string &path, const file_bytes &bytes);

// A slot a relocation adjusts, as an offset from the start of the image
// (the lowest segment, or the PE headers), and its width in bytes.
struct relocated_slot {
    std::uint64_t offset;
    unsigned width;
};

// The slots in the order the file lists them, and the address the file
// was linked for (the image's start then).
struct relocation_list {
    std::uint64_t linked_base = 0;
    std::vector<relocated_slot> slots;
};
relocation_list relocations_of(const file_bytes &file);

// The file without relocations first .. last-1 of relocations_of(file).slots.
file_bytes with_relocations_dropped(const file_bytes &file, std::size_t first, std::size_t last);
// The file with its export of this C name spelt otherwise (its first
// letter changed), in its export table.
file_bytes with_export_renamed(const file_bytes &file, const std::string &name);
// The file with its code segment or section writable as well.
file_bytes with_code_writable(const file_bytes &file);
// Mach-O: a data section made initialiser pointers. PE: an entry point set.
file_bytes with_code_run_at_load(const file_bytes &file);
// A dependence on a library named as itself: Mach-O, its identity made a
// dependent library; PE, an import from it.
file_bytes with_dependency(const file_bytes &file);

} // namespace tessolan_test
