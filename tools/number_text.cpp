// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <charconv>
#include <cstring>

namespace tessolan_tools {

namespace {

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t exponent_bits = std::uint64_t{0x7ff} << 52;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 51;
constexpr std::uint64_t payload_bits = quiet_bit - 1;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_word(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

bool equals_word(std::string_view text, std::string_view word) {
    return text.size() == word.size() && starts_with_word(text, word);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char l = lower(c);
    if (l >= 'a' && l <= 'f') {
        return l - 'a' + 10;
    }
    return -1;
}

// "(0x123)" or "(291)" after "nan"/"snan": the payload, at most 51 bits.
number_problem parse_payload(std::string_view text, std::uint64_t &payload) {
    payload = 0;
    if (text.empty()) {
        return number_problem::none;
    }
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') {
        return number_problem::not_a_number;
    }
    std::string_view digits = text.substr(1, text.size() - 2);
    unsigned radix = 10;
    if (digits.size() > 2 && digits[0] == '0' && lower(digits[1]) == 'x') {
        radix = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        return number_problem::not_a_number;
    }
    bool too_large = false;
    for (const char c : digits) {
        const int value = digit_value(c);
        if (value < 0 || static_cast<unsigned>(value) >= radix) {
            return number_problem::not_a_number;
        }
        if (payload > payload_bits / radix) {
            too_large = true; // keep checking that the rest is digits
            continue;
        }
        payload = payload * radix + static_cast<unsigned>(value);
        too_large = too_large || payload > payload_bits;
    }
    return too_large ? number_problem::payload_too_large : number_problem::none;
}

// Whether text that from_chars found out of range is too small (it then
// rounds to zero) rather than too large. Only the sign of the magnitude's
// order matters here, since out-of-range text lies hundreds of orders from
// one: the position of the first non-zero digit plus the exponent.
bool is_below_one(std::string_view significand_and_exponent, bool hexadecimal) {
    const char exponent_letter = hexadecimal ? 'p' : 'e';
    long long order = 0;
    bool seen_point = false;
    bool seen_nonzero = false;
    std::size_t i = 0;
    for (; i < significand_and_exponent.size(); ++i) {
        const char c = significand_and_exponent[i];
        if (lower(c) == exponent_letter) {
            break;
        }
        if (c == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_nonzero && c != '0') {
            seen_nonzero = true;
        }
        if (seen_nonzero && !seen_point) {
            ++order; // integer digits from the first non-zero one
        } else if (!seen_nonzero && seen_point) {
            --order; // zeros after the point before the first non-zero digit
        }
    }
    const int digit_weight = hexadecimal ? 4 : 1;
    order *= digit_weight;
    long long exponent = 0;
    bool negative = false;
    if (i < significand_and_exponent.size()) {
        ++i;
        if (i < significand_and_exponent.size() &&
            (significand_and_exponent[i] == '-' || significand_and_exponent[i] == '+')) {
            negative = significand_and_exponent[i] == '-';
            ++i;
        }
        for (; i < significand_and_exponent.size(); ++i) {
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (significand_and_exponent[i] - '0');
            }
        }
    }
    return order + (negative ? -exponent : exponent) <= 0;
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

namespace {

// The words: inf, infinity, nan and snan with their payloads. True when the
// token is one, with problem saying whether it is well formed (bits set
// only then).
bool parse_word(std::string_view token, std::uint64_t sign, std::uint64_t &bits, number_problem &problem) {
    problem = number_problem::none;
    if (equals_word(token, "inf") || equals_word(token, "infinity")) {
        bits = sign | exponent_bits;
        return true;
    }
    const bool signalling = starts_with_word(token, "snan");
    if (!signalling && !starts_with_word(token, "nan")) {
        return false;
    }
    std::uint64_t payload = 0;
    problem = parse_payload(token.substr(signalling ? 4 : 3), payload);
    if (problem == number_problem::none && signalling && payload == 0) {
        problem = number_problem::signalling_zero;
    }
    if (problem == number_problem::none) {
        bits = sign | exponent_bits | (signalling ? 0 : quiet_bit) | payload;
    }
    return true;
}

// Decimal or hexadecimal (after "0x") digits, with a point and an
// exponent, as the nearest double; no sign.
number_problem parse_digits(std::string_view token, double &value) {
    const bool hexadecimal = token.size() > 2 && token[0] == '0' && lower(token[1]) == 'x';
    if (hexadecimal) {
        token.remove_prefix(2);
    }
    // from_chars takes its own sign and words; only digits or a point may
    // start what it reads here.
    if (token.empty() || !(digit_value(token.front()) >= 0 || token.front() == '.') ||
        (!hexadecimal && digit_value(token.front()) >= 10)) {
        return number_problem::not_a_number;
    }
    // An exponent is its letter, at most one sign and digits: the C++
    // library's hexadecimal reading takes "0x1p+-4" as 0x1p-4.
    const std::size_t exponent_at = token.find_first_of(hexadecimal ? "pP" : "eE");
    if (exponent_at != std::string_view::npos) {
        std::string_view exponent = token.substr(exponent_at + 1);
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
            exponent.remove_prefix(1);
        }
        if (exponent.empty() || exponent.find_first_not_of("0123456789") != std::string_view::npos) {
            return number_problem::not_a_number;
        }
    }
    const char *const end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value,
                                        hexadecimal ? std::chars_format::hex : std::chars_format::general);
    if (result.ptr != end) {
        return number_problem::not_a_number;
    }
    if (result.ec == std::errc::result_out_of_range) {
        if (!is_below_one(token, hexadecimal)) {
            return number_problem::out_of_range;
        }
        value = 0.0; // below half the smallest subnormal
    } else if (result.ec != std::errc()) {
        return number_problem::not_a_number;
    }
    return number_problem::none;
}

} // namespace

number_problem parse_number(std::string_view token, std::uint64_t &bits) {
    std::uint64_t sign = 0;
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) {
        sign = token.front() == '-' ? sign_bit : 0;
        token.remove_prefix(1);
    }
    number_problem problem = number_problem::none;
    if (parse_word(token, sign, bits, problem)) {
        return problem;
    }
    double value = 0.0;
    problem = parse_digits(token, value);
    if (problem == number_problem::none) {
        bits = sign | bits_of(value);
    }
    return problem;
}

const char *describe(number_problem problem) {
    switch (problem) {
    case number_problem::none:
        return "is a number";
    case number_problem::not_a_number:
        return "is not a number";
    case number_problem::out_of_range:
        return "is beyond the range of a double (write inf for infinity)";
    case number_problem::payload_too_large:
        return "has a NaN payload above 0x7ffffffffffff";
    case number_problem::signalling_zero:
        return "is a signalling NaN without a payload (its payload must not be zero)";
    }
    return "is not a number";
}

char *format_number(std::uint64_t bits, char *out) {
    const bool negative = (bits & sign_bit) != 0;
    if ((bits & exponent_bits) == exponent_bits) {
        if (negative) {
            *out++ = '-';
        }
        const std::uint64_t payload = bits & payload_bits;
        if ((bits & (quiet_bit | payload_bits)) == 0) {
            std::memcpy(out, "inf", 3);
            return out + 3;
        }
        const bool quiet = (bits & quiet_bit) != 0;
        if (!quiet) {
            *out++ = 's';
        }
        std::memcpy(out, "nan", 3);
        out += 3;
        if (payload == 0) {
            return out;
        }
        std::memcpy(out, "(0x", 3);
        out = std::to_chars(out + 3, out + 3 + 16, payload, 16).ptr;
        *out++ = ')';
        return out;
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value); // finite: exact in any register
    return std::to_chars(out, out + longest_number_text, value).ptr;
}

std::string format_number(std::uint64_t bits) {
    char text[longest_number_text];
    return std::string(text, format_number(bits, text));
}

} // namespace tessolan_tools
