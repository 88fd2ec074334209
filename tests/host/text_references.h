// SPDX-License-Identifier: MIT
// References for the host's text handling, written from its documented
// rules on top of the C library rather than from its code: numbers by
// strtod (correctly rounded in glibc) plus the NaN spellings, messages'
// escaping byte by byte, and input lines by splitting the text. The unit
// tests and the line fuzzer compare the host's pieces with these.
#pragma once

#include "input_lines.h"
#include "number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tessolan_references {

using tessolan_tools::number_problem;

struct reading {
    number_problem problem = number_problem::not_a_number;
    std::uint64_t bits = 0;

    bool operator==(const reading &) const = default;
};

inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char &c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lowered;
}

// The message text of each problem, as the host's manual states it.
inline const char *expected_description(number_problem problem) {
    switch (problem) {
    case number_problem::none:
        break;
    case number_problem::not_a_number:
        return "is not a number";
    case number_problem::out_of_range:
        return "is beyond the range of a double (write inf for infinity)";
    case number_problem::payload_too_large:
        return "has a NaN payload above 0x7ffffffffffff";
    case number_problem::signalling_zero:
        return "is a signalling NaN without a payload (its payload must not be zero)";
    }
    return "is a number";
}

// What one whole token reads as: an optional sign, then a quiet or
// signalling NaN with an optional payload of at most 51 bits in decimal or
// 0x-hexadecimal, or else whatever strtod reads from all of the rest
// (no second sign, no leading space), where overflow is an error and
// underflow rounds.
inline reading reference_number(std::string_view token) {
    static const std::regex nan_spelling(R"(^(s?)nan(\((0x[0-9a-f]+|[0-9]+)\))?$)");
    constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
    constexpr std::uint64_t exponent_bits = std::uint64_t{0x7ff} << 52;
    constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 51;
    const std::string text(token);
    std::size_t start = 0;
    std::uint64_t sign = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? sign_bit : 0;
        start = 1;
    }
    const std::string body = ascii_lower(std::string_view(text).substr(start));
    if (body.starts_with("nan") || body.starts_with("snan")) {
        std::smatch parts;
        if (body.find('\0') != std::string::npos || !std::regex_match(body, parts, nan_spelling)) {
            return {};
        }
        std::uint64_t payload = 0;
        if (parts[3].matched) {
            const std::string digits = parts[3].str();
            const bool hexadecimal = digits.starts_with("0x");
            errno = 0;
            const unsigned long long value =
                std::strtoull(digits.c_str() + (hexadecimal ? 2 : 0), nullptr, hexadecimal ? 16 : 10);
            if (errno == ERANGE || value >= quiet_bit) {
                return {number_problem::payload_too_large, 0};
            }
            payload = value;
        }
        const bool signalling = parts[1].length() != 0;
        if (signalling && payload == 0) {
            return {number_problem::signalling_zero, 0};
        }
        return {number_problem::none, sign | exponent_bits | (signalling ? 0 : quiet_bit) | payload};
    }
    if (body.empty() || body[0] == '+' || body[0] == '-' || std::strchr(" \t\n\v\f\r", body[0]) != nullptr) {
        return {};
    }
    const char *const begin = text.c_str() + start;
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    const bool range_error = errno == ERANGE;
    if (end != text.c_str() + text.size() || std::isnan(value)) {
        return {};
    }
    if (std::isinf(value) && range_error) {
        return {number_problem::out_of_range, 0};
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {number_problem::none, sign | bits};
}

// Printable ASCII as it is, a backslash doubled, any other byte as \xHH;
// more than shown bytes cut there and marked "...".
inline std::string reference_printable(std::string_view bytes, std::size_t shown = 80) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\\') {
            text += "\\\\";
        } else if (std::isprint(byte) != 0 && byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    if (bytes.size() > shown) {
        text += "...";
    }
    return text;
}

struct read_line {
    std::size_t number = 0;            // from 1, counting blank lines
    std::vector<std::uint64_t> values; // every field's bits

    bool operator==(const read_line &) const = default;
};

struct read_stream {
    std::vector<read_line> lines;
    std::string error; // "" when the stream ended cleanly

    bool operator==(const read_stream &) const = default;
};

inline constexpr std::size_t longest_field = 65536;

// The lines of a whole stream: a UTF-8 byte-order mark at its start
// dropped; lines split at LF, one CR before the LF or the end dropped;
// fields are the runs of bytes other than space, tab and comma, with at most
// one comma between two fields and none before the first or after the last;
// lines without fields skipped. Reading stops at the first error.
inline read_stream reference_lines(std::string_view stream) {
    read_stream result;
    if (stream.starts_with("\xef\xbb\xbf")) {
        stream.remove_prefix(3);
    }
    std::size_t number = 0;
    const auto is_separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    while (!stream.empty()) {
        ++number;
        const std::size_t end = stream.find('\n');
        std::string_view line = stream.substr(0, end);
        stream.remove_prefix(end == std::string_view::npos ? stream.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const auto fail = [&](std::size_t field, const std::string &message) {
            result.error = "line " + std::to_string(number) + ", field " + std::to_string(field) + ": " + message;
            return result;
        };
        read_line fields{number, {}};
        std::size_t commas = 0; // since the last field
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t') {
                ++i;
                continue;
            }
            if (line[i] == ',') {
                if (fields.values.empty()) {
                    return fail(1, "empty field (nothing before the first comma)");
                }
                if (++commas == 2) {
                    return fail(fields.values.size() + 1, "empty field (nothing between two commas)");
                }
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && !is_separator(line[j])) {
                ++j;
            }
            const std::string_view field = line.substr(i, j - i);
            const std::size_t index = fields.values.size() + 1;
            if (field.size() > longest_field) {
                return fail(index, "a field longer than " + std::to_string(longest_field) + " bytes ('" +
                                       reference_printable(field.substr(0, longest_field)) + "')");
            }
            const reading r = reference_number(field);
            if (r.problem != number_problem::none) {
                return fail(index, "'" + reference_printable(field) + "' " + expected_description(r.problem));
            }
            fields.values.push_back(r.bits);
            commas = 0;
            i = j;
        }
        if (commas != 0) {
            return fail(fields.values.size() + 1, "empty field (nothing after the last comma)");
        }
        if (!fields.values.empty()) {
            result.lines.push_back(std::move(fields));
        }
    }
    return result;
}

// The same stream through the host's reader, served read_size bytes a read.
inline read_stream host_lines(std::string_view stream, std::size_t read_size) {
    std::size_t offset = 0;
    tessolan_tools::input_lines lines([&](char *buffer, std::size_t room) -> std::ptrdiff_t {
        const std::size_t n = std::min({read_size, room, stream.size() - offset});
        std::memcpy(buffer, stream.data() + offset, n);
        offset += n;
        return static_cast<std::ptrdiff_t>(n);
    });
    read_stream result;
    std::vector<double> values(stream.size() + 1);
    for (;;) {
        std::size_t count = 0;
        const auto outcome = lines.next(values.data(), values.size(), count);
        if (outcome == tessolan_tools::input_lines::outcome::end) {
            return result;
        }
        if (outcome == tessolan_tools::input_lines::outcome::error) {
            result.error = lines.error();
            return result;
        }
        read_line line{lines.line_number(), std::vector<std::uint64_t>(count)};
        std::memcpy(line.values.data(), values.data(), count * sizeof(double));
        result.lines.push_back(std::move(line));
    }
}

} // namespace tessolan_references
