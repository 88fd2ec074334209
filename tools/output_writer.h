// SPDX-License-Identifier: MIT
// Standard output written in bounded chunks as it is formatted, with every
// write checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessolan_tools {

class output_writer {
public:
    explicit output_writer(std::FILE *stream);

    // Appends the text form of a double (number_text.h).
    void number(std::uint64_t bits);
    void text(const char *bytes, std::size_t size);
    void character(char c);

    // Writes what is buffered; false when a write has failed.
    bool flush();
    // Flushes and closes the stream; false when that or an earlier write
    // failed.
    bool close();

    bool failed() const { return error_ != 0; }
    // errno of the first failed write or close.
    int error() const { return error_; }

private:
    void reserve(std::size_t size);

    std::FILE *stream_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

// "cannot write to standard output: <reason>", except that a reader that
// has gone away (a closed pipe) ends the process quietly: by SIGPIPE where
// there is one, else with status 141, which a POSIX shell shows for it.
// Returns the exit status to use.
int report_write_failure(int error);

} // namespace tessolan_tools
