// SPDX-License-Identifier: MIT
// The largest output the block supports: a broadcast into 2^31-1 outputs
// (16 GiB) through the loaded library, against a guard page after the last
// output and a canary before the first.
//
// The 16 GiB are address space, not memory: the first and last 64 MiB of
// the output are memory of their own, and the 2 MiB window of one shared
// memory file is mapped over and over in between. A broadcast writes the
// same value everywhere, so the ends show exactly where writing started and
// stopped, and the window shows that the middle was written as the quiet
// input; the test takes some 160 MiB and a few seconds instead of 16 GiB.
// Where shared memory files, a 64-bit address space or the memory are
// missing, it is skipped with the reason.
//
// Every mapping of the window counts in the process's resident size, so
// that tools reading it (time -v, getrusage, a job's memory limit) see
// 16 GiB. The test therefore runs only when asked, with
// TESSOLAN_LARGEST_OUTPUT_TEST=1 in the environment:
//   TESSOLAN_LARGEST_OUTPUT_TEST=1 ctest --test-dir build/release -R largest_output
#include "support/guarded_array.h"
#include "loaded_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define TESSOLAN_ALIASED_OUTPUT 1
#endif

namespace tessolan_test {
namespace {

constexpr std::size_t largest_count = 2147483647;
constexpr std::uint64_t signalling_input = 0x7FF0000000000001ULL;
constexpr std::uint64_t quiet_output = 0x7FF8000000000001ULL;
constexpr std::uint64_t canary = 0x7FF4C0DE0000CAFEULL;

std::uint64_t load(const unsigned char *p) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, p, sizeof bits);
    return bits;
}

#if defined(TESSOLAN_ALIASED_OUTPUT)

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// MemAvailable from /proc/meminfo, in bytes; 0 when it cannot be read.
std::uint64_t available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            return kib * 1024;
        }
    }
    return 0;
}

constexpr std::size_t end_bytes = 64 * mebibyte;
constexpr std::size_t window_bytes = 2 * mebibyte;

// [guard page][own memory][shared window, repeated][own memory][guard page],
// 16 GiB between the guards; the output ends at the second guard.
class aliased_output {
public:
    aliased_output() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        data_bytes_ = (largest_count * sizeof(double) + page_ - 1) / page_ * page_;
        const std::size_t middle = data_bytes_ - 2 * end_bytes;
        if (middle % window_bytes != 0 || window_bytes % page_ != 0) {
            error_ = "page size " + std::to_string(page_) + " does not divide the layout";
            return;
        }
        void *reserved = mmap(nullptr, data_bytes_ + 2 * page_, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED) {
            error_ = "cannot reserve 16 GiB of address space";
            return;
        }
        region_ = static_cast<unsigned char *>(reserved);
        first_ = region_ + page_;
        window_fd_ = memfd_create("tessolan-largest-output", MFD_CLOEXEC);
        if (window_fd_ < 0 || ftruncate(window_fd_, static_cast<off_t>(window_bytes)) != 0) {
            error_ = "no shared memory file (memfd_create)";
            return;
        }
        const int own = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_POPULATE;
        if (mmap(first_, end_bytes, PROT_READ | PROT_WRITE, own, -1, 0) == MAP_FAILED ||
            mmap(first_ + data_bytes_ - end_bytes, end_bytes, PROT_READ | PROT_WRITE, own, -1, 0) == MAP_FAILED) {
            error_ = "cannot map the output's ends";
            return;
        }
        for (std::size_t at = end_bytes; at < data_bytes_ - end_bytes; at += window_bytes) {
            if (mmap(first_ + at, window_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
                     window_fd_, 0) == MAP_FAILED) {
                error_ = "cannot map the shared window at byte " + std::to_string(at) +
                         " (too many mappings for vm.max_map_count?)";
                return;
            }
        }
        window_ = first_ + end_bytes;
        output_ = reinterpret_cast<double *>(first_ + data_bytes_ - largest_count * sizeof(double));
        for (unsigned char *p = first_; p != reinterpret_cast<unsigned char *>(output_); p += sizeof canary) {
            std::memcpy(p, &canary, sizeof canary);
        }
    }
    aliased_output(const aliased_output &) = delete;
    aliased_output &operator=(const aliased_output &) = delete;
    ~aliased_output() {
        if (region_ != nullptr) {
            munmap(region_, data_bytes_ + 2 * page_);
        }
        if (window_fd_ >= 0) {
            close(window_fd_);
        }
    }

    const std::string &error() const { return error_; }
    double *data() { return output_; }

    // The first output that does not hold `bits`, in the output's own memory
    // at both ends and in the window; largest_count when there is none.
    std::size_t first_not(std::uint64_t bits) const {
        const auto *const begin = reinterpret_cast<const unsigned char *>(output_);
        const auto index = [begin](const unsigned char *p) { return static_cast<std::size_t>(p - begin) / 8; };
        for (const unsigned char *p = begin; p != first_ + end_bytes; p += 8) {
            if (load(p) != bits) {
                return index(p);
            }
        }
        for (const unsigned char *p = window_; p != window_ + window_bytes; p += 8) {
            if (load(p) != bits) {
                return index(p); // where the window first appears
            }
        }
        for (const unsigned char *p = first_ + data_bytes_ - end_bytes; p != first_ + data_bytes_; p += 8) {
            if (load(p) != bits) {
                return index(p);
            }
        }
        return largest_count;
    }

    bool canaries_intact() const {
        for (const unsigned char *p = first_; p != reinterpret_cast<const unsigned char *>(output_); p += 8) {
            if (load(p) != canary) {
                return false;
            }
        }
        return true;
    }

private:
    std::size_t page_;
    std::size_t data_bytes_ = 0;
    unsigned char *region_ = nullptr;
    unsigned char *first_ = nullptr;
    unsigned char *window_ = nullptr;
    int window_fd_ = -1;
    double *output_ = nullptr;
    std::string error_;
};

#endif

TEST(largest_output, broadcast_writes_all_2_pow_31_minus_1_outputs_and_nothing_beyond) {
    if (const char *asked = std::getenv("TESSOLAN_LARGEST_OUTPUT_TEST"); asked == nullptr || std::string(asked) != "1") {
        GTEST_SKIP() << "runs with TESSOLAN_LARGEST_OUTPUT_TEST=1: its resident size shows as 16 GiB";
    }
#if !defined(TESSOLAN_ALIASED_OUTPUT)
    GTEST_SKIP() << "needs Linux shared memory files to lay out a 16 GiB output";
#else
    if (sizeof(void *) < 8) {
        GTEST_SKIP() << "a 16 GiB output does not fit in a 32-bit address space";
    }
    // The ends, the window and the page tables for 16 GiB, with room to spare.
    constexpr std::uint64_t needed = 512 * mebibyte;
    if (const std::uint64_t available = available_memory(); available < needed) {
        GTEST_SKIP() << "needs " << needed / mebibyte << " MiB of available memory, "
                     << (available == 0 ? std::string("cannot read /proc/meminfo")
                                        : "the machine has " + std::to_string(available / mebibyte) + " MiB");
    }
    aliased_output out;
    if (!out.error().empty()) {
        GTEST_SKIP() << out.error();
    }
    loaded_block block;
    ASSERT_TRUE(block.open(built_library_path())) << block.error();
    const double params[3] = {2, static_cast<double>(largest_count), 1};
    double result = 0.0;
    block.initialize(params, &result);

    guarded_array input(1);
    input.set_bits(0, signalling_input); // it must come out quiet
    input.make_read_only();
    block.update(input.data(), out.data());

    const std::size_t wrong = out.first_not(quiet_output);
    EXPECT_EQ(wrong, largest_count) << "output " << wrong << " is not the quiet input";
    EXPECT_TRUE(out.canaries_intact()) << "written before the first output";
#endif
}

} // namespace
} // namespace tessolan_test
