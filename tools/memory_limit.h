// SPDX-License-Identifier: MIT
// How much memory the host may use for its arrays (--max-memory).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessolan_tools {

// A size in bytes: digits with an optional binary suffix, K, M, G or T
// (also written KiB, MiB, GiB, TiB), each 1024 times the one before.
// Empty when the text is not such a size or the size exceeds 2^64 - 1.
std::optional<std::uint64_t> parse_byte_size(std::string_view text);

// Physical memory of the machine in bytes, or 0 when it cannot be found.
std::uint64_t physical_memory_bytes();

// The limit when --max-memory is not given: half of the physical memory,
// or no limit when that is unknown.
std::uint64_t default_memory_limit();

// "1073741824 bytes (1.0 GiB)", "1536 bytes (1.5 KiB)", "12 bytes".
std::string describe_bytes(std::uint64_t bytes);

} // namespace tessolan_tools
