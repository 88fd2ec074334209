// SPDX-License-Identifier: MIT
// Text from the user, shown in a message so that every byte is visible.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessolan_tools {

// The bytes with printable ASCII kept, a backslash doubled and every other
// byte written as \xHH ("\x00", "\xef\xbb\xbf"). Text longer than
// shown_bytes is cut there and marked with "...".
std::string printable(std::string_view bytes, std::size_t shown_bytes = 80);

} // namespace tessolan_tools
