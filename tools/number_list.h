// Reading and writing the host's lines of numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessolan_tools {

// Parses one number: decimal or hexadecimal floating point, "inf", "nan".
// The whole token must be the number.
bool parse_number(std::string_view token, double &value);

// Splits a line on runs of spaces, tabs and commas and parses each token.
// On a token that is not a number, returns false and sets bad_token and
// bad_position (1-based token position on the line).
bool parse_number_list(std::string_view line, std::vector<double> &values, std::string &bad_token,
                       std::size_t &bad_position);

// Shortest text that reads back as the same double ("10", "0.1", "-0", "nan").
std::string format_number(double value);

// The values separated by single spaces.
std::string format_number_list(const std::vector<double> &values);

} // namespace tessolan_tools
