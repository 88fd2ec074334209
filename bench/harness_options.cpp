// SPDX-License-Identifier: MIT
#include "harness_options.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessolan_bench {

namespace {

// A decimal element count of at least smallest_size (and few enough digits to fit).
bool parse_size(const std::string &text, std::size_t smallest_size, std::size_t &size) {
    // Checking for digits first keeps out the signs and spaces that strtoull would accept; "-1"
    // would otherwise wrap to a huge count. Leading zeros count towards the 12 digits.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) {
        return false;
    }
    size = static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
    return size >= smallest_size;
}

// Splits value at its commas and stops at the first bad item, leaving the items before it in
// sizes.
bool parse_sizes(const char *program, int index, const std::string &value, std::size_t smallest_size,
                 std::vector<std::size_t> &sizes) {
    // The list replaces the defaults instead of adding to them, and a repeated --sizes replaces
    // the earlier one.
    sizes.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        // For "64,4096" the first pass takes "64" and moves start to 3; the second finds no comma
        // and takes the rest. An empty item, as in "64,,128" or after a trailing comma, reaches
        // parse_size and is refused.
        const std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
        std::size_t size = 0;
        if (!parse_size(item, smallest_size, size)) {
            std::fprintf(stderr, "%s: argument %d: --sizes item '%s' is not an element count from %zu up\n",
                         program, index, item.c_str(), smallest_size);
            return false;
        }
        sizes.push_back(size);
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

} // namespace

bool parse_harness_options(const char *program, int argc, char **argv, std::size_t smallest_size,
                           harness_options &chosen) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: %s [--min-time SECONDS] [--sizes N[,N...]]\n", program);
            std::exit(0);
        }
        if (argument != "--min-time" && argument != "--sizes") {
            std::fprintf(stderr, "%s: argument %d: unknown option '%s' (--min-time, --sizes)\n", program, i,
                         argv[i]);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: argument %d: '%s' needs a value\n", program, i, argv[i]);
            return false;
        }
        // Advancing i here makes the loop's own increment step past the value, and makes the
        // messages below give the value's position, not the option's.
        const std::string value = argv[++i];
        if (argument == "--sizes") {
            if (!parse_sizes(program, i, value, smallest_size, chosen.sizes)) {
                return false;
            }
            continue;
        }
        char *end = nullptr;
        chosen.min_time = std::strtod(value.c_str(), &end);
        // end must have reached the terminator, so "0.5s" is refused. The range test is written as
        // a negation so that NaN, which fails both comparisons, is refused too; the upper bound
        // shuts out infinity. min_time is already overwritten when this fails.
        if (value.empty() || *end != '\0' || !(chosen.min_time > 0.0 && chosen.min_time < 1e6)) {
            std::fprintf(stderr, "%s: argument %d: --min-time '%s' is not a positive number of seconds\n",
                         program, i, value.c_str());
            return false;
        }
    }
    return true;
}

} // namespace tessolan_bench
