// SPDX-License-Identifier: MIT
// Where the host looks for the library when it is given no --library, and
// what a file must be before the host loads it: only the host's own
// library, never one that someone else could have put in its way.
#pragma once

#include <string>
#include <vector>

namespace tessolan_tools {

// A directory the library may stand in, relative to the host's.
struct library_place {
    std::string to_library; // from the host's directory to the library's ("../lib")
    std::string to_host;    // and back again ("../bin")
};

// The paths to try, in order: beside the host (host_directory ends in a
// separator), then each place whose layout the host stands in, that is
// where going to the library's directory and back leads to the host's own
// directory (a host in /opt/t/bin with ../lib and ../bin, not one copied to
// /tmp/x, where ../lib would be /tmp/lib). Each path once.
std::vector<std::string> library_candidates(const std::string &host_directory, const std::string &file_name,
                                            const std::vector<library_place> &places);

// What the file at this path is when it is not a regular file ("a FIFO",
// "a directory", "a device", ...), symbolic links followed; "" when it is
// one or does not exist. The file is never opened.
std::string not_a_regular_file(const std::string &path);

// Why a file found by searching is not to be trusted: it, or its directory,
// belongs to someone other than this user and the administrator, or others
// may write to it (group- or other-writable, sticky directories included;
// on Windows, write access granted to anyone else). "" when trusted.
std::string untrusted_because(const std::string &path);

} // namespace tessolan_tools
