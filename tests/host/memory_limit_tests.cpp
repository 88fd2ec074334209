// SPDX-License-Identifier: MIT
// --max-memory sizes.
#include "memory_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace {

using tessolan_tools::parse_byte_size;

TEST(MemoryLimit, SizesInBytesAndPowersOf1024) {
    using tessolan_tools::byte_size_problem;
    constexpr auto none = byte_size_problem::none;
    constexpr auto not_a_size = byte_size_problem::not_a_size;
    constexpr auto too_large = byte_size_problem::too_large;
    const struct {
        const char *text;
        byte_size_problem problem;
        std::uint64_t bytes;
    } cases[] = {
        {"0", none, 0},
        {"48", none, 48},
        {"1K", none, 1024},
        {"1k", none, 1024},
        {"1KiB", none, 1024},
        {"1kib", none, 1024},
        {"3M", none, 3 * 1024 * 1024},
        {"3m", none, 3 * 1024 * 1024},
        {"1g", none, std::uint64_t{1} << 30},
        {"2GiB", none, std::uint64_t{2} << 30},
        {"2GIB", none, std::uint64_t{2} << 30},
        {"1T", none, std::uint64_t{1} << 40},
        {"1tib", none, std::uint64_t{1} << 40},
        {"16777215T", none, std::uint64_t{16777215} << 40},
        {"18446744073709551615", none, UINT64_MAX},
        {"18446744073709551616", too_large, 0},
        {"16777216T", too_large, 0},
        {"99999999999T", too_large, 0},
        {"99999999999999999999999", too_large, 0},
        {"", not_a_size, 0},
        {"K", not_a_size, 0},
        {"-1", not_a_size, 0},
        {"1.5G", not_a_size, 0},
        {"1KB", not_a_size, 0},
        {"1Ki", not_a_size, 0},
        {"1 M", not_a_size, 0},
        {"12Q", not_a_size, 0},
        {"99999999999999999999999Q", not_a_size, 0},
    };
    for (const auto &c : cases) {
        std::uint64_t bytes = 12345;
        EXPECT_EQ(parse_byte_size(c.text, bytes), c.problem) << c.text;
        EXPECT_EQ(bytes, c.problem == none ? c.bytes : 12345) << c.text;
    }
}

// The system's own statement of its memory, read apart from the function
// under test: MemTotal of /proc/meminfo, in KiB. 0 where there is none.
std::uint64_t memory_the_system_states() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (meminfo >> key >> kib) {
        if (key == "MemTotal:") {
            return kib * 1024;
        }
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// Within a page or so of what the system states, whatever its page size (a
// count of pages times an assumed size is far off under 64 KiB pages).
TEST(MemoryLimit, PhysicalMemoryIsWhatTheSystemStates) {
    const std::uint64_t stated = memory_the_system_states();
    if (stated == 0) {
        GTEST_SKIP() << "no /proc/meminfo to compare with";
    }
    const std::uint64_t physical = tessolan_tools::physical_memory_bytes();
    // qemu-user hands a 32-bit program the host's memory size cut to 32 bits
    // (a real kernel scales it to fit); natively the cut is the host's fault.
    if (std::getenv("TESSOLAN_TEST_EMULATED") != nullptr && sizeof(long) == 4 && stated >> 32 != 0 &&
        physical == (stated & 0xFFFFFFFFU)) {
        GTEST_SKIP() << "the emulator reports " << physical << " bytes, /proc/meminfo " << stated;
    }
    const std::uint64_t difference = physical > stated ? physical - stated : stated - physical;
    EXPECT_LE(difference, std::uint64_t{1} << 20) << "physical " << physical << ", /proc/meminfo " << stated;
}

TEST(MemoryLimit, DefaultIsHalfThePhysicalMemory) {
    const std::uint64_t physical = tessolan_tools::physical_memory_bytes();
    ASSERT_GT(physical, std::uint64_t{1} << 24);
    EXPECT_EQ(tessolan_tools::default_memory_limit(), physical / 2);
}

} // namespace
