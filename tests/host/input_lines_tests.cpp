// SPDX-License-Identifier: MIT
// Reading input vectors from a byte stream: fields, line ends, the
// byte-order mark and errors, at every way the stream can be cut into reads.
#include "input_lines.h"

#include "number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tessolan_tools::input_lines;

// Reads the whole stream, served size bytes per read, into one text per
// line ("1 2"), ending with "error: ..." when reading stops at an error.
std::vector<std::string> read_all(const std::string &stream, std::size_t size, std::size_t capacity = 4) {
    // The callback below advances this offset by what it hands over, so successive calls continue
    // through the stream without losing or repeating a byte.
    std::size_t offset = 0;
    input_lines lines([&](char *buffer, std::size_t room) -> std::ptrdiff_t {
        // The smallest of three limits: the read size under test, the room in the buffer, and what
        // is left of the stream. "1 2\n" at size 3 is served as 3 bytes, then 1, then 0, and that
        // 0 is how the reader learns of the end.
        const std::size_t n = std::min({size, room, stream.size() - offset});
        std::memcpy(buffer, stream.data() + offset, n);
        offset += n;
        return static_cast<std::ptrdiff_t>(n);
    });
    std::vector<std::string> result;
    std::vector<double> values(capacity);
    for (;;) {
        std::size_t count = 0;
        // On a line, count is the number of fields found, which may exceed the size of the array
        // passed in.
        const auto outcome = lines.next(values.data(), values.size(), count);
        if (outcome == input_lines::outcome::end) {
            return result;
        }
        if (outcome == input_lines::outcome::error) {
            // Lines read before the error stay in the result, so a case checks both what was
            // delivered and where reading stopped.
            result.push_back("error: " + lines.error());
            return result;
        }
        std::string line = std::to_string(lines.line_number()) + ":";
        // Only the first capacity values were stored, so the loop must not run to count. With room
        // for 4, the line "1 2 3 4 5 6" gives count 6: four numbers are shown and then " (+2)".
        for (std::size_t i = 0; i < std::min(count, capacity); ++i) {
            std::uint64_t bits = 0;
            // The bits are copied rather than converted, so that the sign of a zero and the
            // payload of a NaN reach the text form unchanged.
            std::memcpy(&bits, &values[i], sizeof bits);
            line += ' ';
            line += tessolan_tools::format_number(bits);
        }
        if (count > capacity) {
            line += " (+" + std::to_string(count - capacity) + ")";
        }
        result.push_back(line);
    }
}

// One stream and the lines read_all must give for it. The stream is a std::string because a case
// may hold a NUL byte, which needs an explicit length to survive.
struct stream_case {
    const char *name;
    std::string stream;
    std::vector<std::string> lines;
};

// The number before each colon is the line's place in the stream, skipped blank lines included:
// "\n  \t\n1\n\n" gives "3: 1". Literals are split after a hex escape where a digit follows, since
// "\xbf1" would be taken as one longer escape.
const std::vector<stream_case> stream_cases = {
    {"separators", "1 2\t3\n4,5 , 6\t,\t7\n", {"1: 1 2 3", "2: 4 5 6 7"}},
    {"blank lines skipped", "\n  \t\n1\n\n", {"3: 1"}},
    {"last line without an end", "1\n2", {"1: 1", "2: 2"}},
    {"crlf", "1 2\r\n3\r\n\r\n4\r", {"1: 1 2", "2: 3", "4: 4"}},
    {"lone carriage return is a byte of the field", "1\r2\n", {"error: line 1, field 1: '1\\x0d2' is not a number"}},
    {"byte-order mark at the start", "\xef\xbb\xbf" "1\n", {"1: 1"}},
    {"byte-order mark alone", "\xef\xbb\xbf", {}},
    {"byte-order mark later", "1\n\xef\xbb\xbf" "2\n",
     {"1: 1", "error: line 2, field 1: '\\xef\\xbb\\xbf2' is not a number"}},
    {"half a byte-order mark", "\xef\xbb" "1\n", {"error: line 1, field 1: '\\xef\\xbb1' is not a number"}},
    {"nul byte", std::string("1\0" "2\n", 4), {"error: line 1, field 1: '1\\x002' is not a number"}},
    {"backslash shown doubled", "1\\n\n", {"error: line 1, field 1: '1\\\\n' is not a number"}},
    {"comma first", "1\n,2\n", {"1: 1", "error: line 2, field 1: empty field (nothing before the first comma)"}},
    {"comma alone", " , \n", {"error: line 1, field 1: empty field (nothing before the first comma)"}},
    {"two commas", "1, ,2\n", {"error: line 1, field 2: empty field (nothing between two commas)"}},
    {"comma last", "1 2 ,\r\n", {"error: line 1, field 3: empty field (nothing after the last comma)"}},
    {"comma last at the end of the stream", "1,", {"error: line 1, field 2: empty field (nothing after the last comma)"}},
    {"number problems named", "1 2 1e400\n",
     {"error: line 1, field 3: '1e400' is beyond the range of a double (write inf for infinity)"}},
    {"fields beyond the array counted, not stored", "1 2 3 4 5 6\n7\n", {"1: 1 2 3 4 (+2)", "2: 7"}},
    {"every kind of double", "snan(0x1) -nan -0 5e-324\n", {"1: snan(0x1) -nan -0 5e-324"}},
};

TEST(InputLines, FieldsLineEndsAndErrorsWhereverTheReadsEnd) {
    for (const stream_case &c : stream_cases) {
        // Reads of 1 and 2 bytes cut the three-byte mark apart and 3 can deliver it whole; the
        // small sizes also part some CR and LF pairs. The expected lines are the same for every
        // size.
        for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{65536}}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(size) + " bytes");
            EXPECT_EQ(read_all(c.stream, size), c.lines);
        }
    }
}

TEST(InputLines, FieldLongerThanTheLimitIsAnErrorNotAnAllocation) {
    // The 4 bytes left free are taken by "1e+0", which brings the field to exactly the limit and
    // its value to 1.
    const std::string longest(input_lines::longest_field - 4, '0');
    EXPECT_EQ(read_all(longest + "1e+0\n", 65536), std::vector<std::string>{"1: 1"}) << "at the limit";
    // Here "12345" adds 5 bytes to the same zeros, one more than the limit allows: 65532 + 5 =
    // 65537. Reads of 4096 bytes make the field span many reads.
    const std::vector<std::string> lines = read_all("1\n2 " + longest + "12345 3\n", 4096);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1: 1");
    EXPECT_EQ(lines[1].rfind("error: line 2, field 2: a field longer than 65536 bytes ('0000", 0), 0u) << lines[1];
    EXPECT_LT(lines[1].size(), 200u) << "the field is shown cut short";
}

// A field without end (a stream of zero bytes) is refused once it passes
// the limit, without reading on to an end that never comes.
TEST(InputLines, EndlessFieldIsRefusedAtTheLimit) {
    std::size_t served = 0;
    input_lines lines([&](char *buffer, std::size_t room) -> std::ptrdiff_t {
        // This stop keeps the test finite: a reader that waits for the field's end gets one after
        // four times the limit, and then fails the check on served below.
        if (served > 4 * input_lines::longest_field) {
            return 0; // the end, which a reader waiting for it would reach only here
        }
        std::memset(buffer, 0, room);
        served += room;
        return static_cast<std::ptrdiff_t>(room);
    });
    double values[1] = {};
    std::size_t count = 0;
    EXPECT_EQ(lines.next(values, 1, count), input_lines::outcome::error);
    EXPECT_EQ(lines.error().rfind("line 1, field 1: a field longer than 65536 bytes ('\\x00", 0), 0u) << lines.error();
    // The callback fills all the room it is offered, so served can pass the limit by part of a
    // buffer; twice the limit leaves space for that.
    EXPECT_LE(served, 2 * input_lines::longest_field) << "read on past the limit";
}

TEST(InputLines, ReadErrorEndsWithItsReason) {
    int calls = 0;
    input_lines lines([&](char *buffer, std::size_t) -> std::ptrdiff_t {
        if (calls++ == 0) {
            // The first read holds a whole line and the start of a second, so the failure comes
            // while "2" is still unfinished. That field must not be returned as a line.
            std::memcpy(buffer, "1\n2", 3);
            return 3;
        }
        // The reason in the message comes from errno, so it is set right before the failing
        // return.
        errno = EIO;
        return -1;
    });
    double values[1] = {};
    std::size_t count = 0;
    EXPECT_EQ(lines.next(values, 1, count), input_lines::outcome::line);
    EXPECT_EQ(lines.next(values, 1, count), input_lines::outcome::error);
    EXPECT_EQ(lines.error(), std::string("cannot read standard input: ") + std::strerror(EIO));
    // This tells a failed read from a fault in the text, since next returns the same error outcome
    // for both.
    EXPECT_TRUE(lines.read_failed());
}

} // namespace
