// SPDX-License-Identifier: MIT
// The host's text handling against references rather than examples:
// reading numbers against strtod and the NaN spellings on generated and
// random text, writing them against the shortest round-trip form, the
// escaping in messages and the line reader over every byte value and
// position, and sizes for --max-memory at every limit.
#include "memory_limit.h"
#include "number_text.h"
#include "printable_text.h"
#include "text_references.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tessolan_references::reading;
using tessolan_references::reference_number;
using tessolan_tools::number_problem;

// Integer-only generator whose whole state is one 64-bit counter: a draw adds a constant, wrapping
// on overflow, and scrambles the sum. The tests build it from fixed seeds, so the sequence of
// draws repeats from run to run.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // Yields 0 to n - 1. n must not be zero, since the remainder would divide by it; pick()
    // therefore needs a non-empty set.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool one_in(std::size_t n) { return below(n) == 0; }
    char pick(std::string_view from) { return from[below(from.size())]; }

private:
    std::uint64_t state_;
};

// For failure messages: escapes unprintable bytes and cuts after 200 bytes rather than the usual
// 80, so more of a long generated number can be seen.
std::string shown(std::string_view text) { return tessolan_references::reference_printable(text, 200); }

// Puts the host's parser into the shape reference_number() returns, so that one comparison covers
// both the problem and the bits.
reading host_reading(std::string_view token) {
    reading r;
    r.bits = 0;
    r.problem = tessolan_tools::parse_number(token, r.bits);
    if (r.problem != number_problem::none) {
        // The reference reports zero bits with every problem, so whatever the parser left in the
        // output on a refusal is kept out of the comparison.
        r.bits = 0;
    }
    return r;
}

// The length is drawn from 0 to most inclusive. An empty run is wanted: it gives the callers forms
// such as a lone "." or "0x" and "1e" with nothing after them.
std::string digits(random_source &random, std::size_t most, std::string_view alphabet = "0123456789") {
    std::string text;
    const std::size_t n = random.below(most + 1);
    for (std::size_t i = 0; i < n; ++i) {
        text += random.pick(alphabet);
    }
    return text;
}

// Raises each lower-case letter with a chance of one in three, giving mixed spellings such as
// "iNf".
std::string random_case(random_source &random, std::string_view word) {
    std::string text(word);
    for (char &c : text) {
        if (random.one_in(3) && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Text from the grammar of every accepted form, near its limits, with now
// and then a piece missing, doubled or followed by any byte.
std::string generated_number(random_source &random) {
    // Three of the seven entries are empty, so unsigned text is the most frequent. The doubled
    // signs are there to be refused. Exponents below draw from the same table.
    static const char *const signs[] = {"", "", "", "-", "+", "--", "+-"};
    std::string text = signs[random.below(7)];
    switch (random.below(5)) {
    // The zeros and the exponent can cancel: "0." with 300 zeros and "1e+301" is 1, although
    // 1e+301 and the digits taken apart are far from it. A parser that judges the range from the
    // exponent or the digit count alone would fail here.
    case 4: { // hundreds of zeros before or after the first digit, against an exponent
        const bool hexadecimal = random.one_in(2);
        const std::string zeros(random.below(400), '0');
        text += hexadecimal ? "0x" : "";
        text += random.one_in(2) ? "0." + zeros + "1" : "1" + zeros;
        text += hexadecimal ? 'p' : 'e';
        text += random.pick("+-");
        // A hexadecimal zero is worth four binary places, so up to 399 of them shift the value by
        // about 1600 powers of two; the binary exponent needs the wider span to cancel that and
        // still pass the ends of the range.
        text += std::to_string(random.below(hexadecimal ? 2800 : 800));
        break;
    }
    case 0: { // decimal, exponents around the ends of the range
        // Eighteen digits fit in 64 bits; forty do not, which exercises the handling of digits
        // beyond what an integer can gather.
        text += digits(random, random.one_in(4) ? 40 : 18);
        if (random.one_in(2)) {
            text += '.';
            text += digits(random, 20);
        }
        if (random.one_in(2)) {
            text += random.pick("eE");
            text += signs[random.below(7)];
            const int exponent = static_cast<int>(random.below(700));
            // One time in twenty the exponent is a free run of digits: possibly empty, possibly
            // too long for a 64-bit integer.
            text += random.one_in(20) ? digits(random, 22) : std::to_string(exponent);
        }
        break;
    }
    case 1: { // hexadecimal
        text += random.one_in(2) ? "0x" : "0X";
        // Fourteen hexadecimal digits are up to 56 bits, already more than the 53 a double holds,
        // so rounding is reached even by the shorter runs.
        text += digits(random, random.one_in(4) ? 30 : 14, "0123456789abcdefABCDEF");
        if (random.one_in(2)) {
            text += '.';
            text += digits(random, 16, "0123456789abcdefABCDEF");
        }
        if (!random.one_in(3)) {
            text += random.pick("pP");
            text += signs[random.below(7)];
            text += random.one_in(20) ? digits(random, 22) : std::to_string(random.below(2200));
        }
        break;
    }
    case 2: { // words, whole or cut short
        static const char *const words[] = {"inf", "infinity", "infinit", "in", "nan", "snan", "sna", "na", "nn"};
        text += random_case(random, words[random.below(9)]);
        break;
    }
    default: { // NaN payloads
        text += random_case(random, random.one_in(2) ? "nan" : "snan");
        // One in five has no payload at all: "nan" is then complete, while "snan" is refused as
        // signalling_zero.
        if (!random.one_in(5)) {
            text += '(';
            switch (random.below(4)) {
            case 0:
                text += random.one_in(2) ? "0x" : "0X";
                // A payload has at most 51 bits. Thirteen hexadecimal digits (52 bits) can just
                // exceed that, and seventeen (68 bits) can overflow 64 bits as well.
                text += digits(random, random.one_in(3) ? 17 : 13, "0123456789abcdefABCDEF");
                break;
            case 1:
                text += digits(random, random.one_in(3) ? 22 : 16);
                break;
            case 2:
                // Gives 2^51 - 2 and 2^51 - 1, which are accepted, and 2^51 and 2^51 + 1, which
                // are too large.
                text += std::to_string((std::uint64_t{1} << 51) - 2 + random.below(4)); // the payload's limit
                break;
            default:
                // Leading zeros must not count towards the size: up to 29 of them still leave a
                // payload of 1, 7, 8 or 15.
                text += "0x" + std::string(random.below(30), '0') + random.pick("178f");
                break;
            }
            // One in eight stays without its closing parenthesis.
            if (!random.one_in(8)) {
                text += ')';
            }
        }
        break;
    }
    }
    if (random.one_in(6)) {
        text += static_cast<char>(random.below(256)); // trailing text: every byte value
    }
    if (random.one_in(30)) {
        // The position runs to text.size() inclusive, so the extra byte can also land at the very
        // end, or in an empty text.
        text.insert(random.below(text.size() + 1), 1, static_cast<char>(random.below(256)));
    }
    return text;
}

TEST(NumberReading, MatchesTheReferenceOnGeneratedAndRandomText) {
    random_source random(20261221);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // Every fourth round skips the grammar. Lengths run from 0 to 6, so the empty token is
        // covered too.
        if (i % 4 == 3) { // short random text from the bytes that matter, then any byte
            const std::size_t n = random.below(7);
            for (std::size_t k = 0; k < n; ++k) {
                text += random.one_in(4) ? static_cast<char>(random.below(256))
                                         : random.pick("0123456789.eEpPxX+-infatyINFATY()sS");
            }
        } else {
            text = generated_number(random);
        }
        ASSERT_EQ(host_reading(text), reference_number(text)) << "'" << shown(text) << "'";
    }
}

TEST(NumberReading, EveryByteBeforeWithinAndAfterATokenAsTheReference) {
    const char *const tokens[] = {"1",    "12.5e3", "0x1p3",     "-0", "inf",      "infinity", "nan",
                                  "-nan", "nan(0x12)", "snan(1)", "1e", "1e-400", "0x", "nan(0x7ffffffffffff)"};
    for (const std::string token : tokens) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t at : {std::size_t{0}, token.size() / 2, token.size()}) {
                std::string text = token;
                // The byte is added, not substituted, so it may turn a refused token into a
                // number: '5' after "0x" gives "0x5", and '8' after "1e" gives "1e8". The expected
                // result therefore comes from the reference for each text.
                text.insert(at, 1, static_cast<char>(byte));
                ASSERT_EQ(host_reading(text), reference_number(text)) << "'" << shown(text) << "'";
            }
        }
    }
}

// The fewest significant digits with which "%.*e" reads back as the value:
// the length of the shortest round-trip form.
int fewest_round_trip_digits(double value) {
    // Precision p prints p + 1 significant digits, so the loop tries 1 to 17; 17 are enough for
    // any finite double. For 0.1 the first try, "1e-01", already reads back. The value must be
    // finite, as a NaN equals nothing.
    for (int precision = 0; precision < 17; ++precision) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", precision, value);
        if (std::strtod(text, nullptr) == value) {
            return precision + 1;
        }
    }
    return 17;
}

// Counts the digits from the first to the last non-zero one, leaving out the sign, the point and
// the exponent: "0.0012" has 2, "1.05e+20" has 3.
int significant_digits(const std::string &text) {
    const std::string mantissa = text.substr(0, text.find('e'));
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos) {
        return 1; // zero
    }
    std::string digits_only;
    for (std::size_t i = first; i < mantissa.size(); ++i) {
        if (mantissa[i] != '.') {
            digits_only += mantissa[i];
        }
    }
    // digits_only starts with a non-zero digit, so the search always finds one and the erase never
    // empties the text.
    digits_only.erase(digits_only.find_last_not_of('0') + 1); // an integer's zeros are not significant
    return static_cast<int>(digits_only.size());
}

// Expects bits whose exponent is all ones. Bit 51 marks a quiet NaN and the 51 bits below it are
// the payload; with both zero the value is an infinity. So 0x7ff0000000000001 is "snan(0x1)" and
// 0xfff8000000000000 is "-nan".
std::string expected_nan_or_infinity(std::uint64_t bits) {
    std::string text = (bits >> 63) != 0 ? "-" : "";
    const std::uint64_t payload = bits & ((std::uint64_t{1} << 51) - 1);
    const bool quiet = ((bits >> 51) & 1) != 0;
    if (!quiet && payload == 0) {
        return text + "inf";
    }
    text += quiet ? "nan" : "snan";
    if (payload != 0) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "(0x%llx)", static_cast<unsigned long long>(payload));
        text += hex;
    }
    return text;
}

TEST(NumberWriting, ShortestRoundTripFormForRandomDoublesOfEveryClass) {
    random_source random(7);
    for (int i = 0; i < 60000; ++i) {
        std::uint64_t bits = random.next();
        switch (i % 5) {
        case 1: // NaNs and infinities
            // Setting all eleven exponent bits makes the value a NaN or an infinity, whatever the
            // rest.
            bits |= std::uint64_t{0x7ff} << 52;
            if (random.one_in(4)) {
                // Random bits would hardly ever give the small cases. The first mask clears the
                // whole fraction, leaving an infinity; the second keeps only bits 51 and 0,
                // leaving inf, nan, nan(0x1) or snan(0x1). Both keep the sign.
                bits &= random.one_in(2) ? ~((std::uint64_t{1} << 52) - 1) : ~((std::uint64_t{1} << 51) - 2);
            }
            break;
        case 2: // subnormals and zeros
            bits &= ~(std::uint64_t{0x7ff} << 52);
            if (random.one_in(8)) {
                // Keeps the sign alone, for 0 and -0.
                bits &= std::uint64_t{1} << 63;
            }
            break;
        case 3: // short decimals, whose shortest and printf spellings differ most
            bits = 0;
            {
                // At most 99999 times 10^299, so the product stays finite.
                const double value = static_cast<double>(random.below(100000)) *
                                     std::pow(10.0, static_cast<double>(random.below(600)) - 300.0);
                std::memcpy(&bits, &value, sizeof bits);
            }
            break;
        case 4: // integers, the edge of fixed against scientific notation
            bits = 0;
            {
                // The 53 random bits convert exactly, and the scaling by up to 2^-39 is exact too.
                // Without a shift the value is an integer; with one, its low bits can become a
                // fraction.
                const double value = std::ldexp(static_cast<double>(random.next() >> 11), -static_cast<int>(random.below(40)));
                std::memcpy(&bits, &value, sizeof bits);
            }
            break;
        default:
            break;
        }
        const std::string text = tessolan_tools::format_number(bits);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            char expected[64];
            // Without a format argument to_chars picks the shortest round-trip text, fixed or
            // scientific, whichever is shorter.
            const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
            ASSERT_EQ(text, std::string(expected, end)) << std::hex << bits;
            if (text.find_first_of(".e") != std::string::npos) { // an integer in full has all its digits
                ASSERT_EQ(significant_digits(text), fewest_round_trip_digits(value)) << text;
            }
            const double back = std::strtod(text.c_str(), nullptr);
            // Compares bits, since == would take 0 for -0.
            ASSERT_EQ(std::memcmp(&back, &value, sizeof back), 0) << text;
            ASSERT_EQ(std::signbit(back), std::signbit(value)) << text;
        } else {
            ASSERT_EQ(text, expected_nan_or_infinity(bits)) << std::hex << bits;
            // A NaN never equals itself, so this branch reads the text back with the reference and
            // compares bits, payload included.
            ASSERT_EQ(reference_number(text), (reading{number_problem::none, bits})) << text;
        }
        ASSERT_LE(text.size(), tessolan_tools::longest_number_text);
    }
}

TEST(MessageEscaping, EveryByteAtEveryPositionAndFieldLengthUpToTwiceTheLimit) {
    // printable() is called without a limit below, so this has to match its own default.
    constexpr std::size_t limit = 80;
    // Starts at 1 because length - 1 would wrap for an empty text, which is checked after the
    // loops.
    for (std::size_t length = 1; length <= 2 * limit; ++length) {
        for (int byte = 0; byte < 256; ++byte) {
            // The limit counts input bytes, not escaped ones. A last byte at length 80 is still
            // shown, escaped if need be; at length 81 it falls behind the cut and only "..."
            // stands for it.
            for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(tessolan_tools::printable(text), tessolan_references::reference_printable(text, limit))
                    << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_EQ(tessolan_tools::printable(""), "");
}

// Fields around one byte: the byte first, in the middle or last in a
// field, and the field alone, between others, and after a comma.
TEST(LineReading, EveryByteAtTheStartMiddleAndEndOfAFieldAsTheReference) {
    // Text before and after the field. Two of the endings have no line feed, so the last line must
    // also be delivered at the end of the stream.
    const char *const contexts[][2] = {{"", "\n"}, {"1 ", " 2\n"}, {"1,", ",2\r\n"}, {"", ""}, {"\t3, ", ""}};
    for (int byte = 0; byte < 256; ++byte) {
        for (const std::string field : {"12", "1e5", "nan(7)"}) {
            for (std::size_t at : {std::size_t{0}, field.size() / 2, field.size()}) {
                for (const auto &context : contexts) {
                    std::string line = field;
                    // The byte may be a separator itself: a line feed in the middle of "12" makes
                    // two lines, 1 and 2, and a comma before it in an otherwise empty line is an
                    // empty-field error.
                    line.insert(at, 1, static_cast<char>(byte));
                    const std::string stream = context[0] + line + context[1];
                    const auto expected = tessolan_references::reference_lines(stream);
                    // One byte a read puts a boundary inside every field and between CR and LF;
                    // the large size offers the whole stream at once. The results must not differ.
                    for (std::size_t read_size : {std::size_t{1}, std::size_t{65536}}) {
                        ASSERT_EQ(tessolan_references::host_lines(stream, read_size), expected)
                            << "'" << shown(stream) << "', reads of " << read_size
                            << "; expected error: " << expected.error;
                    }
                }
            }
        }
    }
}

TEST(LineReading, FieldLengthsUpToTwiceTheDisplayLimitAndAroundTheFieldLimit) {
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 160; ++length) {
        lengths.push_back(length);
    }
    const std::size_t longest = tessolan_references::longest_field;
    // The stream adds a "1" to the filler, so longest - 1 makes a field of exactly the limit,
    // which is accepted, and longest makes one a byte over, which is refused.
    for (std::size_t length : {longest - 1, longest, longest + 1, 2 * longest}) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        // Zeros before the "1" read as 1, however many, while x's are not a number and bring the
        // field into the error message, where it is cut after 80 bytes.
        for (const char filler : {'0', 'x'}) {
            // A number (leading zeros) or not, the same length, then another field.
            const std::string stream = "5 " + std::string(length, filler) + (length == 0 ? "" : "1") + ",6\n";
            const auto expected = tessolan_references::reference_lines(stream);
            ASSERT_EQ(tessolan_references::host_lines(stream, 4096), expected)
                << length << " x '" << filler << "'; expected error: " << expected.error;
        }
    }
}

// A size with each spelling of each unit at its limit, one below and one
// above, with every byte value before it and after it.
TEST(ByteSizes, EveryUnitAtItsLimitWithEveryByteBeforeAndAfter) {
    using tessolan_tools::byte_size_problem;
    // The shift is the unit's power of two. Shorter sets of spellings are padded with repeats to
    // fill the five places.
    const struct {
        const char *suffixes[5];
        int shift;
    } units[] = {{{"", "", "", "", ""}, 0},
                 {{"k", "K", "KiB", "kib", "kIb"}, 10},
                 {{"m", "M", "MiB", "mib", "MIB"}, 20},
                 {{"g", "G", "GiB", "gib", "gIB"}, 30},
                 {{"t", "T", "TiB", "tib", "TiB"}, 40}};
    // Digits by unbounded arithmetic on their text: compared as strings
    // with the limit, not computed in the parser's own 64 bits.
    const auto at_most = [](const std::string &number, const std::string &limit) {
        // For a number of zeros only, the search finds nothing and the minimum turns that into an
        // empty rest, which counts as below the limit.
        const std::size_t first = std::min(number.find_first_not_of('0'), number.size());
        const std::string_view significant = std::string_view(number).substr(first);
        // With leading zeros gone, the longer number is the larger, and equal lengths compare as
        // text. The limit itself must come without leading zeros.
        return significant.size() != limit.size() ? significant.size() < limit.size() : significant <= limit;
    };
    const auto reference = [&](const std::string &text, std::uint64_t &bytes) {
        // The "iB" is optional but needs a unit letter before it and cannot lose its "i": "1k" and
        // "1KiB" are sizes, "1kB" and "1iB" are not.
        static const std::regex size(R"(^([0-9]+)(([kKmMgGtT])([iI][bB])?)?$)");
        std::smatch parts;
        if (!std::regex_match(text, parts, size)) {
            return byte_size_problem::not_a_size;
        }
        static const std::string letters = "kmgt";
        const int shift =
            parts[3].matched ? 10 * (static_cast<int>(letters.find(tessolan_references::ascii_lower(parts[3].str())[0])) + 1)
                             : 0;
        // Checked before the conversion, because stoull would throw on a number beyond 64 bits and
        // the shift would drop high bits. For "t" the limit is 2^24 - 1: 16777215t fits and
        // 16777216t would be 2^64.
        if (!at_most(parts[1].str(), std::to_string(UINT64_MAX >> shift))) {
            return byte_size_problem::too_large;
        }
        bytes = std::stoull(parts[1].str()) << shift;
        return byte_size_problem::none;
    };
    for (const auto &unit : units) {
        const std::uint64_t limit = UINT64_MAX >> unit.shift;
        for (const char *suffix : unit.suffixes) {
            // Without a unit the limit is the largest 64-bit value and limit + 1 would wrap to 0,
            // so 2^64 is written out.
            const std::string above = unit.shift == 0 ? "18446744073709551616" : std::to_string(limit + 1);
            for (const std::string &number :
                 {std::to_string(limit - 1), std::to_string(limit), above, std::string("0"), std::string("1"),
                  "000" + std::to_string(limit)}) {
                const std::string plain = number + suffix;
                // -1 stands for the plain text with no byte added.
                for (int byte = -1; byte < 256; ++byte) {
                    std::vector<std::string> texts{plain};
                    if (byte >= 0) {
                        texts = {std::string(1, static_cast<char>(byte)) + plain, plain + static_cast<char>(byte)};
                    }
                    for (const std::string &text : texts) {
                        // Both start from the same arbitrary value, and the reference writes only
                        // on success, so the comparison below also requires the parser to leave
                        // its output untouched when it refuses a text.
                        std::uint64_t got = 12345;
                        std::uint64_t want = 12345;
                        // An added byte can give another valid size, as 'k' after "1" does, so the
                        // outcome is worked out for each text.
                        const byte_size_problem expected = reference(text, want);
                        ASSERT_EQ(tessolan_tools::parse_byte_size(text, got), expected) << "'" << shown(text) << "'";
                        ASSERT_EQ(got, want) << "'" << shown(text) << "'";
                    }
                }
            }
        }
    }
}

} // namespace
