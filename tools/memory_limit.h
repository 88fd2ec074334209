// SPDX-License-Identifier: MIT
// How much memory the host may use for its arrays (--max-memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessolan_tools {

enum class byte_size_problem { none, not_a_size, too_large };

// A size in bytes: digits with an optional binary suffix K, M, G or T, in
// any letter case and with or without "iB" (1k, 1K, 1KiB, 1kib), each 1024
// times the one before. Sets bytes only when the text is such a size and
// the size is at most 2^64 - 1.
byte_size_problem parse_byte_size(std::string_view text, std::uint64_t &bytes);

// Physical memory of the machine in bytes, or 0 when it cannot be found.
std::uint64_t physical_memory_bytes();

// The limit when --max-memory is not given: half of the physical memory,
// or no limit when that is unknown.
std::uint64_t default_memory_limit();

// "1073741824 bytes (1.0 GiB)", "1536 bytes (1.5 KiB)", "12 bytes".
std::string describe_bytes(std::uint64_t bytes);

} // namespace tessolan_tools
