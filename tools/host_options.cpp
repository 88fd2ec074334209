// SPDX-License-Identifier: MIT
#include "host_options.h"

namespace tessolan_tools {

// Holds the option table and derives lookup, help text and suggestion names from it, so one row
// serves all three. The table is built on the first call and lives until the program ends, which
// keeps the references and entry pointers handed out valid.
const std::vector<host_option_entry> &host_options() {
    static const std::vector<host_option_entry> table = {
        {host_option::library, "--library", nullptr, "PATH",
         "load this library file instead of looking beside\n"
         "tessolan-host; a name without a directory means the\n"
         "file in the current directory"},
        {host_option::max_memory, "--max-memory", nullptr, "SIZE",
         "refuse settings whose two arrays need more than SIZE\n"
         "bytes (a number, optionally with k, m, g or t, powers\n"
         "of 1024, in any case and with or without iB: 512m,\n"
         "1G, 2GiB); by default half of the physical memory, or\n"
         "the container's limit when that is lower"},
        {host_option::help, "--help", "-h", nullptr, "show this text"},
        {host_option::version, "--version", nullptr, nullptr, "show the version"},
        {host_option::end_of_options, "--", nullptr, nullptr,
         "end of options: what follows is a parameter or an input\n"
         "even if it looks like an option (numbers such as -1 or\n"
         "-inf never need it)"},
    };
    return table;
}

const host_option_entry *find_host_option(const std::string &name) {
    for (const host_option_entry &entry : host_options()) {
        // Matches whole names only, so a caller must cut off =VALUE first. The null test comes
        // first because comparing a std::string with a null pointer is undefined.
        if (name == entry.name || (entry.short_name != nullptr && name == entry.short_name)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string host_options_help() {
    constexpr std::size_t text_column = 20;
    std::string help;
    for (const host_option_entry &entry : host_options()) {
        std::string spellings = "  ";
        if (entry.short_name != nullptr) {
            spellings.append(entry.short_name).append(", ");
        }
        spellings.append(entry.name);
        if (entry.value != nullptr) {
            spellings.append(" ").append(entry.value).append(", ").append(entry.name).append("=").append(entry.value);
        }
        help += spellings;
        // At least two spaces must separate spellings and text. The 12 characters of -h, --help
        // with its indent get 8 more spaces, while the 38 of --max-memory push its text onto the
        // next line.
        if (spellings.size() + 2 <= text_column) {
            help.append(text_column - spellings.size(), ' ');
        } else {
            help.append("\n").append(text_column, ' ');
        }
        for (const char *c = entry.help; *c != '\0'; ++c) {
            help += *c;
            // Indents each further line of the text to the same column.
            if (*c == '\n') {
                help.append(text_column, ' ');
            }
        }
        help += '\n';
    }
    return help;
}

std::vector<std::string> suggested_option_names() {
    std::vector<std::string> names;
    for (const host_option_entry &entry : host_options()) {
        // Leaves out the bare --, which has no letters to misspell.
        if (std::string(entry.name).size() > 2) {
            names.emplace_back(entry.name);
        }
    }
    return names;
}

} // namespace tessolan_tools
