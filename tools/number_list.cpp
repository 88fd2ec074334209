/*
 * Turns a line of text into doubles and doubles back into text. Reading cuts the line into tokens
 * at separators and converts them one by one, stopping at the first bad token; values then still
 * holds the numbers before it. Writing joins the shortest round-trip forms with single spaces,
 * which the reading side accepts as separators.
 */
#include "number_list.h"

#include <charconv>
#include <cstdlib>

namespace tessolan_tools {

bool parse_number(std::string_view token, double &value) {
    if (token.empty()) {
        return false;
    }
    const std::string text(token); // strtod needs a terminated string
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Trailing text such as the "x" in "12x" stops strtod early, so the pointers differ.
    return end == text.c_str() + text.size();
}

namespace {
// Counting '\r' as a separator lets lines with CRLF endings parse.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
} // namespace

bool parse_number_list(std::string_view line, std::vector<double> &values, std::string &bad_token,
                       std::size_t &bad_position) {
    values.clear();
    std::size_t position = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_separator(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_separator(line[i])) {
            ++i;
        }
        // Only separators were left, or nothing, so no empty token is reported.
        if (start == i) {
            break;
        }
        ++position;
        double value = 0.0;
        const std::string_view token = line.substr(start, i - start);
        if (!parse_number(token, value)) {
            bad_token = std::string(token);
            bad_position = position;
            return false;
        }
        values.push_back(value);
    }
    return true;
}

std::string format_number(double value) {
    char buffer[64];
    // to_chars adds no terminator, so the string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string format_number_list(const std::vector<double> &values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += format_number(values[i]);
    }
    return text;
}

} // namespace tessolan_tools
