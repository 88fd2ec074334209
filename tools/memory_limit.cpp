// SPDX-License-Identifier: MIT
#include "memory_limit.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tessolan_tools {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

// Reads the digits first, then the suffix, and leaves bytes untouched unless it returns none. Text
// that is no size at all gives not_a_size even if its digits overflow. For example, "1536k" gives
// 1536 << 10 = 1572864.
byte_size_problem parse_byte_size(std::string_view text, std::uint64_t &bytes) {
    std::size_t i = 0;
    std::uint64_t value = 0;
    bool too_large = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, so that value * 10 + digit cannot wrap unnoticed. Once
        // too_large is set, value may wrap, which is harmless because it is not used after that.
        if (value > (UINT64_MAX - digit) / 10) {
            too_large = true; // the rest is still read, to tell a size from other text
        }
        value = value * 10 + digit;
    }
    if (i == 0) {
        return byte_size_problem::not_a_size;
    }
    const std::string_view suffix = text.substr(i);
    // Stays 0 without a suffix or with an unknown letter; k, m, g and t give 10, 20, 30 and 40.
    int shift = 0;
    if (!suffix.empty()) {
        static constexpr char units[] = "kmgt";
        for (int k = 0; k < 4 && shift == 0; ++k) {
            if (lower(suffix[0]) == units[k]) {
                shift = 10 * (k + 1);
            }
        }
        // "kib" passes but "kb" does not: a suffix is one letter or exactly three.
        const bool binary_mark = suffix.size() == 3 && lower(suffix[1]) == 'i' && lower(suffix[2]) == 'b';
        if (shift == 0 || !(suffix.size() == 1 || binary_mark)) {
            return byte_size_problem::not_a_size;
        }
    }
    // Compares against the shifted-down maximum because the shift itself would drop high bits
    // silently. With "t" the largest value is 2^24 - 1, so "16777216t", which is 2^64, is refused.
    if (too_large || value > (UINT64_MAX >> shift)) {
        return byte_size_problem::too_large;
    }
    bytes = value << shift;
    return byte_size_problem::none;
}

std::uint64_t physical_memory_bytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is set before the call.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? std::uint64_t{status.ullTotalPhys} : 0;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which the casts below would turn into a huge size.
    if (pages <= 0 || page_size <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#else
    return 0;
#endif
}

namespace {

// The number a limit file holds ("max" and anything else: none).
std::optional<std::uint64_t> limit_in(const std::string &text) {
    // Limit files end in a newline, which parse_byte_size would take for a bad suffix.
    std::string_view digits = text;
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) {
        digits.remove_suffix(1);
    }
    std::uint64_t bytes = 0;
    // The digits-only test comes first because parse_byte_size would also accept a suffix. A
    // number above 2^64 - 1 counts as no limit.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        parse_byte_size(digits, bytes) != byte_size_problem::none) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

memory_limit memory_limit_from(std::uint64_t physical, const std::string &proc_self_cgroup,
                               const read_text_function &read_text) {
    // With physical unknown, starting at the maximum lets any smaller group limit replace it.
    memory_limit limit{physical == 0 ? UINT64_MAX : physical / 2, "half of the physical memory"};
    // Lines "ID:CONTROLLERS:PATH": v2's has no controllers, v1's names memory.
    std::size_t start = 0;
    while (start < proc_self_cgroup.size()) {
        std::size_t end = proc_self_cgroup.find('\n', start);
        if (end == std::string::npos) {
            end = proc_self_cgroup.size();
        }
        const std::string line = proc_self_cgroup.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find(':');
        // Passes npos on, since npos + 1 would wrap to 0 and restart the search at the beginning
        // of the line.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        // The added commas make the search below match whole names only: "cpu,memory" becomes
        // ",cpu,memory,". The empty field of v2 becomes ",,".
        const std::string controllers =
            std::string(",").append(line, first + 1, second - first - 1).append(",");
        std::string group = line.substr(second + 1);
        const char *root = nullptr;
        const char *file = nullptr;
        if (controllers == ",,") {
            root = "/sys/fs/cgroup";
            file = "memory.max";
        } else if (controllers.find(",memory,") != std::string::npos) {
            root = "/sys/fs/cgroup/memory";
            file = "memory.limit_in_bytes";
        } else {
            continue;
        }
        // The group and every group above it: each limit holds.
        for (;;) {
            // Turns the root group "/" into an empty string, which also marks the last round of
            // the climb.
            while (!group.empty() && group.back() == '/') {
                group.pop_back();
            }
            // For "0::/a/b" the rounds read /sys/fs/cgroup/a/b/memory.max, then
            // /sys/fs/cgroup/a/memory.max, then /sys/fs/cgroup/memory.max. A file that cannot be
            // read is skipped and the climb goes on.
            const std::string path = std::string(root).append(group).append("/").append(file);
            if (const std::optional<std::string> text = read_text(path)) {
                const std::optional<std::uint64_t> bytes = limit_in(*text);
                // Strictly lower, so on a tie the source found first is kept.
                if (bytes && *bytes < limit.bytes) {
                    limit = {*bytes, std::string("the limit of its cgroup, ").append(path)};
                }
            }
            // Checked after the read, so that the limit file directly under root is tried too.
            if (group.empty()) {
                break;
            }
            group.erase(group.find_last_of('/') == std::string::npos ? 0 : group.find_last_of('/'));
        }
    }
    return limit;
}

memory_limit default_memory_limit() {
    const read_text_function read_text = [](const std::string &path) -> std::optional<std::string> {
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            return std::nullopt;
        }
        std::string text;
        char buffer[4096];
        // Reads to the end in blocks because files under /proc do not report a useful size
        // beforehand, and stops appending once 65536 bytes are held.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) != 0 && text.size() < 65536;) {
            text.append(buffer, got);
        }
        std::fclose(file);
        return text;
    };
#if defined(__linux__)
    // An unreadable file becomes empty text, which has no lines, so half of the physical memory
    // stands.
    const std::string groups = read_text("/proc/self/cgroup").value_or("");
#else
    const std::string groups;
#endif
    return memory_limit_from(physical_memory_bytes(), groups, read_text);
}

std::string describe_bytes(std::uint64_t bytes) {
    std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Stays -1 below 1024, where the exact count alone is enough. The bound of 5 keeps the index
    // inside units; the largest input shows as 16.0 EiB.
    int unit = -1;
    double scaled = static_cast<double>(bytes);
    while (scaled >= 1024.0 && unit < 5) {
        scaled /= 1024.0;
        ++unit;
    }
    if (unit >= 0) {
        char shown[32];
        std::snprintf(shown, sizeof shown, " (%.1f %s)", scaled, units[unit]);
        text += shown;
    }
    return text;
}

} // namespace tessolan_tools
