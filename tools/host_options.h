// SPDX-License-Identifier: MIT
// The reference host's options, listed once: the parser, --help, the
// suggestion for a misspelled option and the manual page's check (which
// reads --help) all take them from this table.
#pragma once

#include <string>
#include <vector>

namespace tessolan_tools {

enum class host_option { library, max_memory, help, version, end_of_options };

struct host_option_entry {
    host_option id;
    const char *name;       // "--library"
    const char *short_name; // "-h", or nullptr
    const char *value;      // "PATH" for an option that takes a value, or nullptr
    const char *help;       // its lines in --help, separated by '\n'
};

const std::vector<host_option_entry> &host_options();

// The entry that this argument (its "=VALUE" part aside for an option
// with a value) names, or nullptr.
const host_option_entry *find_host_option(const std::string &name);

// The options' part of --help: each option's spellings, its text beside
// them or, when they are long, below them.
std::string host_options_help();

// The names a misspelling is compared with: the long names.
std::vector<std::string> suggested_option_names();

} // namespace tessolan_tools
