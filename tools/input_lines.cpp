// SPDX-License-Identifier: MIT
#include "input_lines.h"

#include "number_text.h"
#include "printable_text.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessolan_tools {

namespace {
constexpr std::size_t chunk_bytes = 65536;
} // namespace

input_lines::input_lines(read_function read) : read_(std::move(read)), buffer_(chunk_bytes) {}

bool input_lines::fill() {
    if (at_end_) {
        return false;
    }
    // Keeps unread bytes (at most two, when looking for the byte-order mark).
    const std::size_t kept = filled_ - position_;
    std::memmove(buffer_.data(), buffer_.data() + position_, kept);
    position_ = 0;
    filled_ = kept;
    const std::ptrdiff_t got = read_(buffer_.data() + kept, buffer_.size() - kept);
    if (got < 0) {
        error_ = std::string("cannot read standard input: ") + std::strerror(errno);
        read_failed_ = true;
        at_end_ = true;
        return false;
    }
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    filled_ += static_cast<std::size_t>(got);
    return true;
}

int input_lines::get() {
    if (position_ == filled_ && !fill()) {
        return -1;
    }
    return static_cast<unsigned char>(buffer_[position_++]);
}

int input_lines::peek() {
    if (position_ == filled_ && !fill()) {
        return -1;
    }
    return static_cast<unsigned char>(buffer_[position_]);
}

bool input_lines::fail(std::size_t field, const std::string &message) {
    error_ = "line " + std::to_string(line_number_) + ", field " + std::to_string(field) + ": " + message;
    return false;
}

bool input_lines::finish_field(std::size_t field, double *values, std::size_t capacity) {
    std::uint64_t bits = 0;
    const number_problem problem = parse_number(field_, bits);
    if (problem != number_problem::none) {
        std::string message = "'"; // built in steps: GCC 12 warns wrongly of overlap in a chain of +
        message += printable(field_);
        message += "' ";
        message += describe(problem);
        return fail(field, message);
    }
    if (field <= capacity) {
        std::memcpy(values + (field - 1), &bits, sizeof bits);
    }
    field_.clear();
    return true;
}

void input_lines::skip_byte_order_mark() {
    // Reads on only while the bytes so far could still be the mark, so that
    // a first line shorter than it is answered without waiting for more.
    static constexpr char mark[] = "\xef\xbb\xbf";
    for (std::size_t matched = 0; matched < 3; ++matched) {
        if (position_ + matched == filled_ && !fill()) {
            return;
        }
        if (buffer_[position_ + matched] != mark[matched]) {
            return;
        }
    }
    position_ += 3;
}

int input_lines::next_byte() {
    const int c = get();
    return c == '\r' && (peek() == '\n' || peek() == -1) ? get() : c;
}

bool input_lines::read_line(double *values, std::size_t capacity, std::size_t &fields) {
    fields = 0;
    bool in_field = false;
    bool after_field = false;   // a field, and no comma since
    bool comma_pending = false; // a comma, and no field since
    for (int c = next_byte(); c != -1 && c != '\n'; c = next_byte()) {
        if (c != ' ' && c != '\t' && c != ',') {
            // Refused as soon as it is too long: an endless field (a
            // stream of zero bytes) ends here, not at its end.
            if (field_.size() == longest_field) {
                return fail(fields + 1, "a field longer than " + std::to_string(longest_field) + " bytes ('" +
                                            printable(field_) + "')");
            }
            in_field = true;
            field_ += static_cast<char>(c);
            continue;
        }
        if (in_field) {
            in_field = false;
            if (!finish_field(++fields, values, capacity)) {
                return false;
            }
            after_field = true;
            comma_pending = false;
        }
        if (c == ',') {
            if (!after_field) {
                return fail(fields + 1, fields == 0 ? "empty field (nothing before the first comma)"
                                                    : "empty field (nothing between two commas)");
            }
            after_field = false;
            comma_pending = true;
        }
    }
    if (!error_.empty()) {
        return false; // a read error
    }
    if (in_field) {
        return finish_field(++fields, values, capacity);
    }
    if (comma_pending) {
        return fail(fields + 1, "empty field (nothing after the last comma)");
    }
    return true;
}

input_lines::outcome input_lines::next(double *values, std::size_t capacity, std::size_t &count) {
    if (!started_) {
        started_ = true;
        skip_byte_order_mark();
    }
    for (;;) {
        if (!error_.empty()) {
            return outcome::error; // a read error
        }
        if (at_end_ && position_ == filled_) {
            return outcome::end;
        }
        ++line_number_;
        std::size_t fields = 0;
        if (!read_line(values, capacity, fields)) {
            return outcome::error;
        }
        if (fields != 0) {
            count = fields;
            return outcome::line;
        }
    }
}

} // namespace tessolan_tools
