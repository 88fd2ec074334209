// SPDX-License-Identifier: MIT
// The host's own option nearest to a misspelled one, for its error message.
#pragma once

#include <string>

namespace tessolan_tools {

// The option (such as "--library") that this unknown one most likely meant
// to be, its "=VALUE" part ignored: within a small edit distance (a letter
// missing, extra, changed or two swapped, a few for long names), or "" when
// none is that close or two are equally close.
std::string nearest_option(const std::string &unknown);

} // namespace tessolan_tools
