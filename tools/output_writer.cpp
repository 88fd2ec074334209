// SPDX-License-Identifier: MIT
#include "output_writer.h"

#include "number_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace tessolan_tools {

namespace {
constexpr std::size_t chunk_bytes = 65536;
} // namespace

output_writer::output_writer(std::FILE *stream) : stream_(stream), buffer_(chunk_bytes) {}

void output_writer::reserve(std::size_t size) {
    if (buffer_.size() - used_ < size) {
        flush();
    }
}

void output_writer::number(std::uint64_t bits) {
    reserve(longest_number_text);
    used_ = static_cast<std::size_t>(format_number(bits, buffer_.data() + used_) - buffer_.data());
}

void output_writer::character(char c) {
    reserve(1);
    buffer_[used_++] = c;
}

void output_writer::text(const char *bytes, std::size_t size) {
    while (size != 0) {
        reserve(1);
        const std::size_t part = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes, part);
        used_ += part;
        bytes += part;
        size -= part;
    }
}

bool output_writer::flush() {
    if (error_ == 0 && used_ != 0) {
        errno = 0;
        if (std::fwrite(buffer_.data(), 1, used_, stream_) != used_ || std::fflush(stream_) != 0) {
            error_ = errno != 0 ? errno : EIO;
#if defined(_WIN32)
            // The C runtime reports a pipe whose reader has gone as EINVAL.
            const DWORD reason = GetLastError();
            if (reason == ERROR_NO_DATA || reason == ERROR_BROKEN_PIPE || reason == ERROR_PIPE_NOT_CONNECTED) {
                error_ = EPIPE;
            }
#endif
        }
    }
    used_ = 0; // after a failure nothing more is written
    return error_ == 0;
}

bool output_writer::close() {
    flush();
    if (stream_ != nullptr) {
        errno = 0;
        if (std::fclose(stream_) != 0 && error_ == 0) {
            error_ = errno != 0 ? errno : EIO;
        }
        stream_ = nullptr;
    }
    return error_ == 0;
}

int report_write_failure(int error) {
    if (error == EPIPE) {
#if !defined(_WIN32)
        // The writes met a closed pipe while SIGPIPE was ignored or blocked:
        // end as an unignored SIGPIPE would have ended the host.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
        std::raise(SIGPIPE);
#endif
        return 128 + 13; // where there is no SIGPIPE, the status a POSIX shell shows for it
    }
    std::fprintf(stderr, "tessolan-host: cannot write to standard output: %s\n", std::strerror(error));
    return 1;
}

} // namespace tessolan_tools
