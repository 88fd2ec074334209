// SPDX-License-Identifier: MIT
// The host's text form of a double: one spelling per 64-bit pattern, read
// back to the same bits.
//
//   finite      the shortest decimal that reads back as the same double
//               ("10", "0.1", "-0", "5e-324", "-1.7976931348623157e+308")
//   infinities  "inf", "-inf"
//   NaNs        "nan" or "-nan" for a quiet NaN with a zero payload,
//               "nan(0x123)" for a quiet NaN with a payload, and
//               "snan(0x1)" for a signalling NaN (whose payload is never
//               zero); a leading "-" for a set sign bit. The payload is the
//               low 51 bits of the significand, below the quiet bit.
//
// Reading also accepts a leading "+", hexadecimal floating point
// ("0x1.8p+1"), "infinity", any letter case in the words and payloads in
// decimal ("nan(291)"). Decimal or hexadecimal text whose magnitude is too
// large for a double is refused (write "inf" for infinity); text too small
// for one rounds to a subnormal or to zero, as C's strtod rounds it.
//
// Values travel as bit patterns: a signalling NaN copied through a 32-bit
// x86 floating-point register would come out quiet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessolan_tools {

enum class number_problem {
    none,
    not_a_number,        // not in any accepted form
    out_of_range,        // finite text beyond the largest double
    payload_too_large,   // a NaN payload that needs more than 51 bits
    signalling_zero,     // "snan(0)": a signalling NaN needs a payload
};

// Parses the whole token into the bits of a double.
number_problem parse_number(std::string_view token, std::uint64_t &bits);

// What is wrong with a token, for messages: "is not a number",
// "is beyond the range of a double (write inf for infinity)", ...
const char *describe(number_problem problem);

// The longest text format_number produces ("-snan(0x7ffffffffffff)" and
// "-2.2250738585072014e-308" are both shorter).
inline constexpr std::size_t longest_number_text = 32;

// Writes the text form of the bits to out (at least longest_number_text
// bytes) and returns the end of the text.
char *format_number(std::uint64_t bits, char *out);

std::string format_number(std::uint64_t bits);

} // namespace tessolan_tools
