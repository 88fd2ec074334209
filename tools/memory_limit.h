// SPDX-License-Identifier: MIT
// How much memory the host may use for its arrays (--max-memory).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// The limit when --max-memory is not given, and where it comes from.
struct memory_limit {
    std::uint64_t bytes;
    std::string source; // "half of the physical memory", "the cgroup's limit in /sys/fs/cgroup/..."
};

// The text of a file, or nullopt when it cannot be read.
using read_text_function = std::function<std::optional<std::string>(const std::string &path)>;

// The lower of half of the physical memory (no limit when that is unknown)
// and the memory limit of the control group the process runs in, found
// from the text of /proc/self/cgroup: cgroup v2's memory.max, v1's
// memory.limit_in_bytes, in the process's group or any group above it
// under /sys/fs/cgroup ("max", or a v1 limit beyond the physical memory,
// is no limit). Reads only through read_text.
memory_limit memory_limit_from(std::uint64_t physical, const std::string &proc_self_cgroup,
                               const read_text_function &read_text);

// That limit for this process.
memory_limit default_memory_limit();

// "1073741824 bytes (1.0 GiB)", "1536 bytes (1.5 KiB)", "12 bytes".
std::string describe_bytes(std::uint64_t bytes);

} // namespace tessolan_tools
