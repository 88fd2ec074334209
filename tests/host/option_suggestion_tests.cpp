// SPDX-License-Identifier: MIT
// The option named for a misspelled one: each kind of edit, the value part
// aside, and none beyond the distance each name allows or between two
// equally near.
#include "host_options.h"
#include "option_suggestion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tessolan_tools::nearest_option;

TEST(OptionSuggestion, NearestOptionWithinItsDistance) {
    const struct {
        const char *given;
        const char *meant; // "" for no suggestion
    } cases[] = {
        // Two neighbours swapped: one edit (two, for a short name, would
        // be too many).
        {"--libarry", "--library"},
        {"--hlep", "--help"},
        {"--hepl", "--help"},
        {"--verison", "--version"},
        {"--max-memroy", "--max-memory"},
        // A letter missing, added or changed.
        {"--libary", "--library"},
        {"--versio", "--version"},
        {"--maxmemory=1G", "--max-memory"},
        {"--librarry=x", "--library"},
        {"--helpp", "--help"},
        {"-library", "--library"},
        {"--librery", "--library"},
        // Long names allow one edit in three letters after the dashes:
        // --max-memory (10) three, --library (7) two, --help (4) one.
        {"--mxa-meomry", "--max-memory"},
        {"--xax-xemoxy", "--max-memory"},
        {"--xax-xexoxy", ""},
        {"--lbirayr", "--library"},
        {"--lbiraxx", ""},
        {"--hxlx", ""},
        // Nothing like any option, and the option itself.
        {"--frobnicate", ""},
        {"-a", ""},
        {"--", ""},
    };
    const auto names = tessolan_tools::suggested_option_names();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(nearest_option(c.given, names), c.meant);
    }
}

TEST(OptionSuggestion, NoneBetweenTwoEquallyNear) {
    EXPECT_EQ(nearest_option("--abcd", {"--abce", "--abcf"}), "");
    EXPECT_EQ(nearest_option("--abcd", {"--abce", "--abxx"}), "--abce");
}

// The host's table lists each option once, and --help shows every spelling.
TEST(OptionSuggestion, EveryOptionOfTheTableInTheHelp) {
    const std::string help = tessolan_tools::host_options_help();
    for (const auto &option : tessolan_tools::host_options()) {
        SCOPED_TRACE(option.name);
        EXPECT_EQ(tessolan_tools::find_host_option(option.name), &option);
        EXPECT_NE(help.find(std::string("  ") + (option.short_name ? option.short_name : option.name)),
                  std::string::npos);
        if (option.value != nullptr) {
            EXPECT_NE(help.find(std::string(option.name) + "=" + option.value), std::string::npos);
        }
    }
}

} // namespace
