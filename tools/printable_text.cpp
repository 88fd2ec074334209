// SPDX-License-Identifier: MIT
#include "printable_text.h"

namespace tessolan_tools {

// Escapes the kept bytes one at a time; the limit counts input bytes, so the result can reach four
// times shown_bytes, plus the dots.
std::string printable(std::string_view bytes, std::size_t shown_bytes) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string text;
    const bool cut = bytes.size() > shown_bytes;
    for (const char c : cut ? bytes.substr(0, shown_bytes) : bytes) {
        // Where char is signed, 0xef would be negative and index before hex_digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            // Doubled so that a typed \x00 differs from an escaped zero byte.
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += "\\x";
            text += hex_digits[byte >> 4];
            text += hex_digits[byte & 0xf];
        }
    }
    if (cut) {
        text += "...";
    }
    return text;
}

} // namespace tessolan_tools
