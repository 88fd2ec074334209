// SPDX-License-Identifier: MIT
// Input vectors read from a byte stream, one per line, as the host reads
// standard input.
//
// A line holds numbers (see number_text.h) separated by spaces, tabs or a
// comma with optional spaces or tabs around it. An empty field (two commas
// in a row, a comma at the start or end of a line) is an error; lines with
// nothing but spaces and tabs are skipped. Lines end with LF or CRLF, and a
// UTF-8 byte-order mark at the very start of the stream is skipped. Memory
// stays bounded whatever the input: the stream is read in fixed chunks,
// numbers go straight into the caller's array, and a field longer than
// longest_field bytes is an error as soon as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessolan_tools {

class input_lines {
public:
    // Fills buffer with up to size bytes; returns how many, 0 at the end of
    // the stream, or -1 on a read error (with errno set).
    using read_function = std::function<std::ptrdiff_t(char *buffer, std::size_t size)>;

    static constexpr std::size_t longest_field = 65536;

    explicit input_lines(read_function read);

    enum class outcome { line, end, error };

    // Reads the next line that holds fields. Each field's number is stored
    // in values[0 .. capacity-1]; fields beyond capacity are still checked
    // and counted but not stored. count is the number of fields on the line.
    outcome next(double *values, std::size_t capacity, std::size_t &count);

    // The line that next() last read, from 1.
    std::size_t line_number() const { return line_number_; }

    // After outcome::error: what is wrong and where ("line 2, field 3: ...").
    const std::string &error() const { return error_; }
    // Whether that error is the stream's (a failed read) rather than the text's.
    bool read_failed() const { return read_failed_; }

private:
    int get();
    int peek();
    bool fill();
    // The next byte, a CR before LF or the end counted as nothing.
    int next_byte();
    bool fail(std::size_t field, const std::string &message);
    void skip_byte_order_mark();
    // One line's fields into values; false (with error_ set) on an error.
    bool read_line(double *values, std::size_t capacity, std::size_t &fields);
    bool finish_field(std::size_t field, double *values, std::size_t capacity);

    read_function read_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool at_end_ = false;
    bool started_ = false;
    std::size_t line_number_ = 0;
    std::string field_;
    bool read_failed_ = false;
    std::string error_;
};

} // namespace tessolan_tools
