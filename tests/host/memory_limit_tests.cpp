// SPDX-License-Identifier: MIT
// --max-memory sizes.
#include "memory_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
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

// The default limit: half of the physical memory, or the control group's
// limit when lower, found from /proc/self/cgroup's text and the files it
// leads to (given here as a table of file contents).
TEST(MemoryLimit, DefaultIsTheLowerOfHalfThePhysicalMemoryAndTheCgroupLimit) {
    using files = std::map<std::string, std::string>;
    constexpr std::uint64_t physical = std::uint64_t{16} << 30;
    const struct {
        const char *name;
        std::string groups;
        files present;
        std::uint64_t bytes;
        std::string source;
    } cases[] = {
        {"no cgroup", "", {}, physical / 2, "half of the physical memory"},
        {"v2 without a limit", "0::/user.slice/session-1.scope\n",
         {{"/sys/fs/cgroup/user.slice/session-1.scope/memory.max", "max\n"}}, physical / 2,
         "half of the physical memory"},
        {"v2 limit of the group", "0::/box\n", {{"/sys/fs/cgroup/box/memory.max", "1073741824\n"}}, 1U << 30,
         "the limit of its cgroup, /sys/fs/cgroup/box/memory.max"},
        {"v2 limit of a group above", "0::/a/b/c\n",
         {{"/sys/fs/cgroup/a/b/c/memory.max", "max\n"}, {"/sys/fs/cgroup/a/memory.max", "2147483648\n"}},
         std::uint64_t{2} << 30, "the limit of its cgroup, /sys/fs/cgroup/a/memory.max"},
        {"v2 in its own namespace", "0::/\n", {{"/sys/fs/cgroup/memory.max", "536870912\n"}}, 1U << 29,
         "the limit of its cgroup, /sys/fs/cgroup/memory.max"},
        {"v1 memory controller", "4:memory:/process/x\n3:cpuset:/\n0::/\n",
         {{"/sys/fs/cgroup/memory/process/x/memory.limit_in_bytes", "3221225472\n"}}, std::uint64_t{3} << 30,
         "the limit of its cgroup, /sys/fs/cgroup/memory/process/x/memory.limit_in_bytes"},
        {"v1 with controllers together, no limit", "5:cpu,memory:/x\n",
         {{"/sys/fs/cgroup/memory/x/memory.limit_in_bytes", "9223372036854771712\n"}}, physical / 2,
         "half of the physical memory"},
        {"v1 other controller's limit ignored", "4:pids:/x\n",
         {{"/sys/fs/cgroup/pids/x/memory.limit_in_bytes", "1024\n"}}, physical / 2, "half of the physical memory"},
        {"a limit above half of the memory", "0::/big\n", {{"/sys/fs/cgroup/big/memory.max", "12884901888\n"}},
         physical / 2, "half of the physical memory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const tessolan_tools::memory_limit limit =
            tessolan_tools::memory_limit_from(physical, c.groups, [&](const std::string &path) {
                const auto found = c.present.find(path);
                return found == c.present.end() ? std::nullopt : std::optional<std::string>(found->second);
            });
        EXPECT_EQ(limit.bytes, c.bytes);
        EXPECT_EQ(limit.source, c.source);
    }
}

// This process: no more than half of the physical memory, and exactly that
// where no cgroup limits it.
TEST(MemoryLimit, DefaultIsAtMostHalfThePhysicalMemory) {
    const std::uint64_t physical = tessolan_tools::physical_memory_bytes();
    ASSERT_GT(physical, std::uint64_t{1} << 24);
    const tessolan_tools::memory_limit limit = tessolan_tools::default_memory_limit();
    EXPECT_LE(limit.bytes, physical / 2);
    if (limit.source == "half of the physical memory") {
        EXPECT_EQ(limit.bytes, physical / 2);
    }
}

} // namespace
