// SPDX-License-Identifier: MIT
// The host's own option nearest to a misspelled one, for its error message.
#pragma once

#include <string>
#include <vector>

namespace tessolan_tools {

// The option of these (such as "--library") that this unknown one most
// likely meant to be, its "=VALUE" part ignored: within a small edit
// distance (a letter missing, extra, changed or two swapped; one edit in
// three letters after the dashes for long names), or "" when none is that
// close or two are equally close.
std::string nearest_option(const std::string &unknown, const std::vector<std::string> &options);

} // namespace tessolan_tools
