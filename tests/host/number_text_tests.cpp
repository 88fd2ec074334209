// SPDX-License-Identifier: MIT
// The host's text form of doubles: one spelling per bit pattern, read back
// to the same bits.
#include "number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using tessolan_tools::format_number;
using tessolan_tools::number_problem;
using tessolan_tools::parse_number;

// A bit pattern and the one text printed for it. For a NaN the quiet bit is told by "nan" or
// "snan" and left out of the payload: 0x7ff8000000000123 prints as nan(0x123), and a quiet NaN
// with payload 0 as plain nan.
struct spelling {
    std::uint64_t bits;
    const char *text;
};

// The printed form of each kind of double.
const spelling spellings[] = {
    {0x0000000000000000, "0"},
    {0x8000000000000000, "-0"},
    {0x0000000000000001, "5e-324"},
    {0x8000000000000001, "-5e-324"},
    {0x000fffffffffffff, "2.225073858507201e-308"},
    {0x0010000000000000, "2.2250738585072014e-308"},
    {0x3fb999999999999a, "0.1"},
    {0x4024000000000000, "10"},
    {0x7fefffffffffffff, "1.7976931348623157e+308"},
    {0xffefffffffffffff, "-1.7976931348623157e+308"},
    {0x7ff0000000000000, "inf"},
    {0xfff0000000000000, "-inf"},
    {0x7ff8000000000000, "nan"},
    {0xfff8000000000000, "-nan"},
    {0x7ff8000000000123, "nan(0x123)"},
    {0xffffffffffffffff, "-nan(0x7ffffffffffff)"},
    {0x7ff0000000000001, "snan(0x1)"},
    {0xfff4000000000000, "-snan(0x4000000000000)"},
    {0x7ff7ffffffffffff, "snan(0x7ffffffffffff)"},
};

// Formatting and parsing are each checked against the table, because a round trip alone would pass
// if both made the same mistake.
TEST(NumberText, EachKindOfDoubleHasItsSpellingAndReadsBack) {
    for (const spelling &s : spellings) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(format_number(s.bits), s.text);
        std::uint64_t bits = 0;
        ASSERT_EQ(parse_number(s.text, bits), number_problem::none);
        EXPECT_EQ(bits, s.bits);
    }
}

// Random patterns, with a share forced into the NaN and subnormal ranges
// where the text forms are special.
TEST(NumberText, EveryBitPatternReadsBackToItself) {
    // The fixed start value gives the same patterns on every run, so a failure can be repeated.
    std::uint64_t state = 0x9e3779b97f4a7c15;
    // Each call steps the state and mixes it into 64 bits, so sign, exponent and fraction all
    // vary.
    const auto next = [&state] {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    };
    for (int i = 0; i < 300000; ++i) {
        std::uint64_t bits = next();
        if (i % 3 == 1) {
            // Setting all 11 exponent bits leaves the sign and fraction random. A fraction of zero
            // would be an infinity, anything else a NaN, quiet or signalling by its top bit.
            bits |= std::uint64_t{0x7ff} << 52; // NaNs and infinities
        } else if (i % 3 == 2) {
            // Clearing the exponent leaves a random sign and 52 fraction bits, which is a
            // subnormal unless they are all zero.
            bits &= ~(std::uint64_t{0x7ff} << 52); // subnormals and zeros
        }
        const std::string text = format_number(bits);
        // The stated maximum has to hold for every form alike, the long subnormals and the signed
        // NaNs with a full payload included.
        ASSERT_LE(text.size(), tessolan_tools::longest_number_text);
        std::uint64_t read = 0;
        ASSERT_EQ(parse_number(text, read), number_problem::none) << text;
        // Bits are compared, not doubles: a NaN is unequal to itself, and 0 equals -0.
        ASSERT_EQ(read, bits) << text;
    }
}

// Text that is accepted but need not be what format_number prints, so it is checked in the reading
// direction only.
struct reading {
    const char *text;
    std::uint64_t bits;
};

// 0x1 then 399 zeros is 2^1596; 0x0. then 399 zeros and a 1 is 2^-1600.
const std::string hex_huge = "0x1" + std::string(399, '0') + "p-400";
// With its exponent this is 2^-1600 * 2^400 = 2^-1200, which rounds to zero, and hex_huge is
// 2^1596 * 2^-400 = 2^1196, above the range. Both strings must be defined ahead of the tables,
// which keep pointers into them.
const std::string hex_tiny = "0x0." + std::string(399, '0') + "1p+400";

// Other spellings, and text outside the double range's ends.
const reading readings[] = {
    {"+1", 0x3ff0000000000000},
    {"0x1.8p+1", 0x4008000000000000},
    {"-0X1P-1074", 0x8000000000000001},
    {"0x1.fffffffffffffp+1023", 0x7fefffffffffffff},
    {"0x.8", 0x3fe0000000000000},
    {"1.", 0x3ff0000000000000},
    {".5e1", 0x4014000000000000},
    {"1E2", 0x4059000000000000},
    {"INF", 0x7ff0000000000000},
    {"-Infinity", 0xfff0000000000000},
    {"NaN(291)", 0x7ff8000000000123},
    {"-sNaN(0X1)", 0xfff0000000000001},
    {"nan(0x0)", 0x7ff8000000000000},
    // Below the smallest subnormal: rounded to nearest, ties to even.
    {"1e-400", 0x0000000000000000},
    {"-1e-400", 0x8000000000000000},
    {"1e-99999999999999999999", 0x0000000000000000},
    {"0.0000000001e-314", 0x0000000000000000},
    {"2.4703282292062327e-324", 0x0000000000000000},
    {"2.4703282292062328e-324", 0x0000000000000001},
    {"0x1p-1075", 0x0000000000000000},
    {"0x1.0000000000001p-1075", 0x0000000000000001},
    {"1e-310", 0x000012688b70e62b},
    // Just below the overflow threshold still rounds to the largest double.
    {"1.7976931348623158e308", 0x7fefffffffffffff},
    {"0e99999999999999999999", 0x0000000000000000},
    // Far below the range once each hexadecimal digit weighs four bits.
    {hex_tiny.c_str(), 0x0000000000000000},
    // Payload digits in each radix, every hexadecimal letter in either case.
    {"nan(0xaBcDeF)", 0x7ff8000000abcdef},
    {"nan(0x7FFFFFFFFFFFF)", 0x7fffffffffffffff},
    {"nan(2251799813685247)", 0x7fffffffffffffff},
    {"snan(0009)", 0x7ff0000000000009},
    {"-nan(10)", 0xfff800000000000a},
};

// The smallest subnormal is 2^-1074, so 0x1p-1075 lies exactly halfway to zero and goes to the
// even side, 0; 0x1.0000000000001p-1075 is just above halfway and gives bits 1.
TEST(NumberText, OtherSpellingsAndUnderflowRoundAsStrtod) {
    for (const reading &r : readings) {
        SCOPED_TRACE(r.text);
        std::uint64_t bits = 0;
        ASSERT_EQ(parse_number(r.text, bits), number_problem::none);
        EXPECT_EQ(bits, r.bits);
#if defined(__GLIBC__)
        const double expected = std::strtod(r.text, nullptr); // glibc's is correctly rounded
        std::uint64_t expected_bits = 0;
        std::memcpy(&expected_bits, &expected, sizeof expected_bits);
        // Infinities and NaNs, whose exponent bits are all ones, are not compared: strtod has no
        // snan spelling, so the table's bits are the only reference for those.
        if ((r.bits & 0x7ff0000000000000) != 0x7ff0000000000000) {
            EXPECT_EQ(bits, expected_bits);
        }
#endif
    }
}

// Text that must be refused, with the reason expected for it.
struct refusal {
    const char *text;
    number_problem problem;
};

// A payload has 51 bits, so 2251799813685247 is the largest and 2251799813685248 is refused. A
// signalling NaN with payload 0 would have the bits of infinity, hence a reason of its own. Bad
// spelling goes before size: the long digits ending in x are not a number, though without the x
// they are a payload too large.
const refusal refusals[] = {
    {"", number_problem::not_a_number},
    {"-", number_problem::not_a_number},
    {"--1", number_problem::not_a_number},
    {"+-1", number_problem::not_a_number},
    {"1e", number_problem::not_a_number},
    {"1e+", number_problem::not_a_number},
    {".", number_problem::not_a_number},
    {"0x", number_problem::not_a_number},
    {"0x-1", number_problem::not_a_number},
    {"0xp1", number_problem::not_a_number},
    {"0x1p+-4", number_problem::not_a_number},
    {"0x.8p-+1", number_problem::not_a_number},
    {"e5", number_problem::not_a_number},
    {"1,5", number_problem::not_a_number},
    {" 1", number_problem::not_a_number},
    {"1 ", number_problem::not_a_number},
    {"in", number_problem::not_a_number},
    {"infinit", number_problem::not_a_number},
    {"nan(", number_problem::not_a_number},
    {"nan()", number_problem::not_a_number},
    {"nan(0x)", number_problem::not_a_number},
    {"nan(0xg)", number_problem::not_a_number},
    {"nan(-1)", number_problem::not_a_number},
    {"nanx", number_problem::not_a_number},
    {"1e400", number_problem::out_of_range},
    {"-1e400", number_problem::out_of_range},
    {"1.7976931348623159e308", number_problem::out_of_range},
    {"1e99999999999999999999", number_problem::out_of_range},
    {"0x1p1024", number_problem::out_of_range},
    {"-0x1.fffffffffffff8p1023", number_problem::out_of_range},
    {"nan(0x8000000000000)", number_problem::payload_too_large},
    {"nan(0x10000000000000000000)", number_problem::payload_too_large},
    {"-nan(2251799813685248)", number_problem::payload_too_large},
    {hex_huge.c_str(), number_problem::out_of_range},
    {"nan(1a)", number_problem::not_a_number},
    {"nan(0x1g)", number_problem::not_a_number},
    {"nan(99999999999999999999x)", number_problem::not_a_number},
    {"nan(99999999999999999999)", number_problem::payload_too_large},
    {"snan(0x0)", number_problem::signalling_zero},
    {"snan(0)", number_problem::signalling_zero},
    {"snan", number_problem::signalling_zero},
};

TEST(NumberText, RefusesWhatIsNotADoubleAndSaysWhy) {
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.text);
        // An arbitrary start value, so that a write to the output before a refusal shows.
        std::uint64_t bits = 0x1234;
        EXPECT_EQ(parse_number(r.text, bits), r.problem);
        EXPECT_EQ(bits, 0x1234u) << "left unchanged";
    }
    std::uint64_t bits = 0;
    // The explicit length keeps the NUL in the text. Passed as a C string it would end after "1"
    // and be a valid number.
    EXPECT_EQ(parse_number(std::string_view("1\0", 2), bits), number_problem::not_a_number);
}

} // namespace
