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

byte_size_problem parse_byte_size(std::string_view text, std::uint64_t &bytes) {
    std::size_t i = 0;
    std::uint64_t value = 0;
    bool too_large = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            too_large = true; // the rest is still read, to tell a size from other text
        }
        value = value * 10 + digit;
    }
    if (i == 0) {
        return byte_size_problem::not_a_size;
    }
    const std::string_view suffix = text.substr(i);
    int shift = 0;
    if (!suffix.empty()) {
        static constexpr char units[] = "kmgt";
        for (int k = 0; k < 4 && shift == 0; ++k) {
            if (lower(suffix[0]) == units[k]) {
                shift = 10 * (k + 1);
            }
        }
        const bool binary_mark = suffix.size() == 3 && lower(suffix[1]) == 'i' && lower(suffix[2]) == 'b';
        if (shift == 0 || !(suffix.size() == 1 || binary_mark)) {
            return byte_size_problem::not_a_size;
        }
    }
    if (too_large || value > (UINT64_MAX >> shift)) {
        return byte_size_problem::too_large;
    }
    bytes = value << shift;
    return byte_size_problem::none;
}

std::uint64_t physical_memory_bytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? std::uint64_t{status.ullTotalPhys} : 0;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#else
    return 0;
#endif
}

std::uint64_t default_memory_limit() {
    const std::uint64_t physical = physical_memory_bytes();
    return physical == 0 ? UINT64_MAX : physical / 2;
}

std::string describe_bytes(std::uint64_t bytes) {
    std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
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
