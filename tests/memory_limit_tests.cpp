// SPDX-License-Identifier: MIT
// --max-memory sizes.
#include "memory_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using tessolan_tools::parse_byte_size;

TEST(MemoryLimit, SizesInBytesAndPowersOf1024) {
    // Suffixes are case-sensitive powers of 1024, and the scaled value must fit 64 bits: 16777216T
    // is 2^24 * 2^40 = 2^64, one too many, while 16777215T, 2^64 - 2^40, still fits.
    const struct {
        const char *text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"0", 0},
        {"48", 48},
        {"1K", 1024},
        {"1KiB", 1024},
        {"3M", 3 * 1024 * 1024},
        {"2GiB", std::uint64_t{2} << 30},
        {"1T", std::uint64_t{1} << 40},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"16777216T", std::nullopt},
        {"16777215T", std::uint64_t{16777215} << 40},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"-1", std::nullopt},
        {"1.5G", std::nullopt},
        {"1k", std::nullopt},
        {"1KB", std::nullopt},
        {"1 M", std::nullopt},
        {"12Q", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse_byte_size(c.text), c.bytes) << c.text;
    }
}

TEST(MemoryLimit, DefaultIsHalfThePhysicalMemory) {
    const std::uint64_t physical = tessolan_tools::physical_memory_bytes();
    // A physical size of 0 would satisfy the halving check below with a limit of 0, so this first
    // demands more than 2^24 bytes, 16 MiB.
    ASSERT_GT(physical, std::uint64_t{1} << 24);
    EXPECT_EQ(tessolan_tools::default_memory_limit(), physical / 2);
}

} // namespace
