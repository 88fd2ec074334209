// SPDX-License-Identifier: MIT
// The image loader itself, on the file TESSOLAN_TEST_LIBRARY names: it
// applies every relocation the file lists and no other, a file with a
// relocation dropped then fails the calls that go through it, and it
// refuses files with a fault planted: an export renamed, code made
// writable, code that would run at load, a dependent library.
#include "block_cases.h"
#include "image_block.h"
#include "image_mutations.h"
#include "loaded_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessolan_test {
namespace {

// Runs body in a child process: "" when it returned true, else how it ended.
template <class Body>
std::string in_child(Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60); // a jump to a wrong address may loop
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return "could not run a child process";
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::uint64_t slot_value(const loaded_image &image, const relocated_slot &slot) {
    if (slot.width == 8) {
        std::uint64_t value = 0;
        std::memcpy(&value, image.base() + slot.offset, 8);
        return value;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, image.base() + slot.offset, 4);
    return value;
}

// What a slot held in the file: its value less the distance the image moved.
std::uint64_t unrelocated(const loaded_image &image, const relocated_slot &slot, std::uint64_t linked_base) {
    const std::uint64_t moved = reinterpret_cast<std::uintptr_t>(image.base()) - linked_base;
    const std::uint64_t value = slot_value(image, slot) - moved;
    return slot.width == 8 ? value : value & 0xFFFFFFFFU;
}

class image_loader : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = built_library_path();
        if (image_format_of(path_) == image_format::other) {
            GTEST_SKIP() << path_ << " is not a Mach-O or PE file; name one with TESSOLAN_TEST_LIBRARY";
        }
        good_ = read_file_bytes(path_);
        if (good_.size() >= 4 && good_[0] == 0xCA && good_[1] == 0xFE) {
            GTEST_SKIP() << path_ << " is a universal file: its faults are planted in each thin file";
        }
        directory_ = std::filesystem::temp_directory_path() /
                     ("tessolan_image_" + std::to_string(getpid()) + "_" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override {
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_);
        }
    }
    std::string write(const std::string &name, const file_bytes &bytes) const {
        const std::string path = (directory_ / (name + std::filesystem::path(path_).extension().string())).string();
        write_file_bytes(path, bytes);
        return path;
    }
    bool is_pe() const { return good_.size() >= 2 && good_[0] == 'M' && good_[1] == 'Z'; }

    std::string path_;
    file_bytes good_;
    std::filesystem::path directory_;
};

TEST_F(image_loader, maps_at_an_address_of_its_own_with_every_listed_relocation_applied) {
    const relocation_list relocations = relocations_of(good_);
    ASSERT_FALSE(relocations.slots.empty());
    loaded_image first, second;
    ASSERT_TRUE(first.open(path_)) << first.error();
    ASSERT_TRUE(second.open(path_)) << second.error();
    ASSERT_NE(first.base(), second.base());
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(first.base()), relocations.linked_base);
    for (const relocated_slot &slot : relocations.slots) {
        ASSERT_LE(slot.offset + slot.width, first.size());
        // Each copy moved by its own distance: the same once that is taken off.
        EXPECT_EQ(unrelocated(first, slot, relocations.linked_base), unrelocated(second, slot, relocations.linked_base))
            << "slot at 0x" << std::hex << slot.offset;
        EXPECT_NE(slot_value(first, slot), slot_value(second, slot)) << "slot at 0x" << std::hex << slot.offset;
    }
    // Both exports lie in the image.
    for (const char *name : {"initialize", "update"}) {
        const auto *address = static_cast<unsigned char *>(first.symbol(name));
        ASSERT_NE(address, nullptr) << name;
        EXPECT_TRUE(address > first.base() && address < first.base() + first.size()) << name;
    }
}

TEST_F(image_loader, maps_nothing_both_writable_and_executable_and_some_code_executable) {
    loaded_image image;
    ASSERT_TRUE(image.open(path_)) << image.error();
    const auto start = reinterpret_cast<std::uintptr_t>(image.base());
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool executable = false;
    while (std::getline(maps, line)) {
        unsigned long long low = 0, high = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &low, &high, permissions) != 3 || high <= start ||
            low >= start + image.size()) {
            continue;
        }
        EXPECT_FALSE(permissions[1] == 'w' && permissions[2] == 'x') << line;
        executable = executable || permissions[2] == 'x';
    }
    EXPECT_TRUE(executable);
}

TEST_F(image_loader, a_dropped_relocation_is_left_as_the_file_has_it_and_the_calls_through_it_fail) {
    const relocation_list relocations = relocations_of(good_);
    std::string expected;
    {
        image_block good;
        ASSERT_TRUE(good.open(path_)) << good.load_error();
        expected = block_case_outputs(good);
    }
    loaded_image good;
    ASSERT_TRUE(good.open(path_)) << good.error();
    // The addresses the file was linked for, kept inaccessible where they
    // are free: an address left unrelocated then faults wherever it is
    // used (in a 32-bit process it could otherwise lie in the heap). The
    // lowest 64 KiB are never mapped.
    const auto linked = static_cast<std::uintptr_t>(std::max<std::uint64_t>(relocations.linked_base, 0x10000));
    const auto linked_size = static_cast<std::size_t>(relocations.linked_base + good.size() - linked);
    void *const linked_range = mmap(reinterpret_cast<void *>(linked), linked_size, PROT_NONE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);

    // Whether the file without relocations first .. last-1 fails the calls
    // (other outputs, or a crash), run in a child process.
    const auto calls_fail_without = [&](std::size_t first, std::size_t last) {
        const std::string mutant = write("relocations_dropped", with_relocations_dropped(good_, first, last));
        return !in_child([&] {
            image_block block;
            return block.open(mutant) && block_case_outputs(block) == expected;
        }).empty();
    };
    // One relocation whose loss fails them, found by halving the range of
    // relocations dropped.
    std::size_t first = 0, last = relocations.slots.size();
    ASSERT_TRUE(calls_fail_without(first, last)) << "the calls go through no relocated slot";
    while (last - first > 1) {
        const std::size_t middle = first + (last - first) / 2;
        if (calls_fail_without(first, middle)) {
            last = middle;
        } else if (calls_fail_without(middle, last)) {
            first = middle;
        } else {
            break; // only some from both halves together: take each in turn
        }
    }
    std::size_t used = first;
    while (used < last && !calls_fail_without(used, used + 1)) {
        ++used;
    }
    ASSERT_LT(used, last) << "no file with a single relocation dropped fails the calls";
    std::printf("the file without relocation %zu of %zu fails the calls\n", used, relocations.slots.size());

    // Loaded, it keeps the file's value in that slot and only there.
    const file_bytes dropped = with_relocations_dropped(good_, used, used + 1);
    ASSERT_EQ(relocations_of(dropped).slots.size(), relocations.slots.size() - 1);
    loaded_image image;
    ASSERT_TRUE(image.open(write("relocation_dropped", dropped))) << image.error();
    for (std::size_t i = 0; i < relocations.slots.size(); ++i) {
        const relocated_slot &slot = relocations.slots[i];
        const std::uint64_t file_value = unrelocated(good, slot, relocations.linked_base);
        if (i == used) {
            EXPECT_EQ(slot_value(image, slot), file_value) << "slot at 0x" << std::hex << slot.offset;
        } else {
            EXPECT_EQ(unrelocated(image, slot, relocations.linked_base), file_value) << "slot at 0x" << std::hex << slot.offset;
        }
    }
    if (linked_range != MAP_FAILED) {
        munmap(linked_range, linked_size);
    }
}

#if defined(__x86_64__)
// A call with the registers the Microsoft convention passes its first
// arguments in (and this process's convention does not) holding a bad
// address: code called by the wrong convention then reads it. Without
// this, a wrong convention can pass unseen, those registers often holding
// the right pointers by chance.
__attribute__((noinline)) void call_with_stale_registers(const image_block &block, const double *a, double *b,
                                                          bool initialize) {
    __asm__ volatile("mov $8, %%ecx\n\tmov $8, %%r8d\n\tmov $8, %%r9d" : : : "rcx", "r8", "r9");
    if (initialize) {
        block.initialize(a, b);
    } else {
        block.update(a, b);
    }
}

TEST_F(image_loader, x64_windows_code_gets_its_arguments_by_its_own_convention) {
    if (!is_pe()) {
        GTEST_SKIP() << "macOS code takes this process's own convention";
    }
    image_block block;
    ASSERT_TRUE(block.open(path_)) << block.load_error();
    const double params[3] = {1, 2, 2}; // block fill, length 2, count 2
    double result = 0;
    call_with_stale_registers(block, params, &result, true);
    EXPECT_EQ(result, 1.0);
    const double in[2] = {3, 4};
    double out[4] = {};
    call_with_stale_registers(block, in, out, false);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{3, 3, 4, 4}));
}
#endif

struct planted_fault {
    const char *name;
    file_bytes (*plant)(const file_bytes &);
    const char *mach_o_error; // what the refusal says
    const char *pe_error;
};

file_bytes update_renamed(const file_bytes &file) { return with_export_renamed(file, "update"); }
file_bytes initialize_renamed(const file_bytes &file) { return with_export_renamed(file, "initialize"); }

const planted_fault planted_faults[] = {
    {"update_renamed", update_renamed, "has no export 'update'", "has no export 'update'"},
    {"initialize_renamed", initialize_renamed, "has no export 'initialize'", "has no export 'initialize'"},
    {"code_writable", with_code_writable, "both writable and executable", "both writable and executable"},
    {"code_run_at_load", with_code_run_at_load, "initialisers", "entry point"},
    {"dependency", with_dependency, "depends on @rpath/libtessolan.dylib", "imports from tessolan.dll"},
};

TEST_F(image_loader, refuses_each_planted_fault_and_says_which) {
    loaded_block block;
    ASSERT_TRUE(block.open(path_)) << block.error();
    block.close();
    for (const planted_fault &fault : planted_faults) {
        const char *expected = is_pe() ? fault.pe_error : fault.mach_o_error;
        const std::string mutant = write(fault.name, fault.plant(good_));
        EXPECT_FALSE(block.open(mutant)) << fault.name;
        EXPECT_NE(block.error().find(expected), std::string::npos) << fault.name << ": " << block.error();
        EXPECT_NE(block.error().find(mutant), std::string::npos) << fault.name << ": " << block.error();
        EXPECT_FALSE(is_loaded(mutant)) << fault.name << ": left mapped after it was refused";
    }
}

} // namespace
} // namespace tessolan_test
