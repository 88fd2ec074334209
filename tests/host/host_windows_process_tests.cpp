// SPDX-License-Identifier: MIT
// tessolan-host as a Windows process: started with CreateProcess on pipes
// of its own, as a Windows program runs it. A reader that goes away, a
// Ctrl-Z byte in piped input (data, not the end of the stream), and the
// library path rule with the loader's own search in reach: the library sits
// beside the host, where LoadLibrary looks first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string test_directory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/") + 1);
}

std::string read_all(HANDLE pipe) {
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        text.append(buffer, got);
    }
    return text;
}

struct finished {
    DWORD status = 0;
    std::string out;
    std::string err;
};

struct run_options {
    std::string input;           // written to the host's standard input pipe
    std::size_t read_then_close = 0; // 0: read all of standard output
    bool close_output_unread = false; // the reader gone before the host writes
    std::string directory;       // "": this process's
};

void make_pipe(HANDLE &read_end, HANDLE &write_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherited, 0));
    // Only the child's end is inherited, so that closing ours ends the pipe.
    SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
}

finished run_host(const std::string &arguments, const run_options &options = {}) {
    finished result;
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr, err_read = nullptr,
           err_write = nullptr;
    make_pipe(in_read, in_write, true);
    make_pipe(out_read, out_write, false);
    make_pipe(err_read, err_write, false);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    // Appended piece by piece: GCC 12 warns wrongly of overlap in a chain of +.
    std::string command = "\"";
    command += test_directory();
    command += "tessolan-host.exe\" ";
    command += arguments;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       options.directory.empty() ? nullptr : options.directory.c_str(), &startup, &process);
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (options.close_output_unread) {
        CloseHandle(out_read);
        out_read = nullptr;
    }
    EXPECT_TRUE(started) << command;
    std::thread writer([&] {
        DWORD written = 0;
        if (!options.input.empty()) {
            WriteFile(in_write, options.input.data(), static_cast<DWORD>(options.input.size()), &written, nullptr);
        }
        CloseHandle(in_write);
    });
    std::thread error_reader([&] { result.err = read_all(err_read); });
    if (out_read == nullptr) {
    } else if (options.read_then_close == 0) {
        result.out = read_all(out_read);
    } else {
        std::string some(options.read_then_close, '\0');
        DWORD got = 0;
        std::size_t total = 0;
        while (total < some.size() &&
               ReadFile(out_read, some.data() + total, static_cast<DWORD>(some.size() - total), &got, nullptr) &&
               got != 0) {
            total += got;
        }
        result.out = some.substr(0, total);
    }
    if (out_read != nullptr) {
        CloseHandle(out_read);
    }
    if (started) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &result.status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    writer.join();
    error_reader.join();
    CloseHandle(err_read);
    return result;
}

// Output lines as the host writes them, whatever the line end.
std::string lines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// A reader that goes away: no message, status 141 (SIGPIPE's in a shell),
// whether the outputs come from the command line or from input lines, and
// whether the reader goes while the host writes or before it writes at all
// (Windows reports the two as different errors).
TEST(HostWindowsProcess, ClosedPipeEndsTheHostQuietlyWithStatus141) {
    std::string many_lines;
    for (int i = 0; i < 2000; ++i) {
        many_lines += "1.5e-300\n";
    }
    const struct {
        const char *arguments;
        std::string input;
        const char *first_output;
        bool gone_before_output;
    } cases[] = {{"2 3000000 1 7", "", "7 7 ", false},
                 {"2 1000 1", many_lines, "1.5e-300 1.5e-300 ", false},
                 {"0 1 1", "5\n", "", true}}; // the input sent once the reader is gone
    for (const auto &c : cases) {
        run_options options;
        options.input = c.input;
        options.read_then_close = 100;
        options.close_output_unread = c.gone_before_output;
        const finished f = run_host(c.arguments, options);
        EXPECT_EQ(f.status, 141u) << c.arguments << ": " << f.err;
        EXPECT_EQ(f.err, "") << c.arguments;
        EXPECT_EQ(f.out.rfind(c.first_output, 0), 0u) << c.arguments << ": " << f.out;
    }
}

// Piped input is read in binary mode: Ctrl-Z (0x1a) is a byte like any
// other, shown in the message, and ends nothing; CRLF is a line end.
TEST(HostWindowsProcess, CtrlZInPipedInputIsDataNotTheEnd) {
    const struct {
        std::string input;
        const char *out;
        const char *message;
    } cases[] = {
        {"1\r\n\x1a\r\n2\r\n", "1\n", "tessolan-host: line 2, field 1: '\\x1a' is not a number\n"},
        {"1\n2\x1a" "3\n", "1\n", "tessolan-host: line 2, field 1: '2\\x1a3' is not a number\n"},
        {"1\n\x1a", "1\n", "tessolan-host: line 2, field 1: '\\x1a' is not a number\n"},
    };
    for (const auto &c : cases) {
        run_options options;
        options.input = c.input;
        const finished f = run_host("0 1 1", options);
        EXPECT_EQ(f.status, 2u) << c.message;
        EXPECT_EQ(lines(f.out), c.out) << c.message;
        EXPECT_EQ(lines(f.err), c.message);
    }
}

// A directory of copies of the library, away from the host and from the
// search path.
class path_rule : public ::testing::Test {
protected:
    void SetUp() override {
        char temporary[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temporary), 0u);
        directory_ = std::string(temporary) + "tessolan-path-rule-" + std::to_string(GetCurrentProcessId());
        const std::string library = test_directory() + "tessolan.dll";
        for (const char *sub : {"", "\\sub.d", "\\only-ext"}) {
            ASSERT_TRUE(CreateDirectoryA((directory_ + sub).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        }
        for (const char *copy : {"\\copy.dll", "\\sub.d\\no-extension", "\\only-ext\\library.dll"}) {
            ASSERT_TRUE(CopyFileA(library.c_str(), (directory_ + copy).c_str(), FALSE)) << copy;
        }
    }
    void TearDown() override {
        for (const char *copy : {"\\copy.dll", "\\sub.d\\no-extension", "\\only-ext\\library.dll"}) {
            DeleteFileA((directory_ + copy).c_str());
        }
        for (const char *sub : {"\\sub.d", "\\only-ext", ""}) {
            RemoveDirectoryA((directory_ + sub).c_str());
        }
    }
    std::string directory_;
};

TEST_F(path_rule, TheFileAtThePathLoadsAndNothingIsSearched) {
    const struct {
        std::string library;
        bool loads;
    } cases[] = {
        {"copy.dll", true},                    // a bare name: the current directory's file
        {".\\copy.dll", true},
        {"sub.d\\no-extension", true},         // no extension added, a dot in the directory
        {"sub.d/no-extension", true},
        {directory_ + "\\copy.dll", true},     // an absolute path
        {"tessolan.dll", false},               // beside the host, not in the current directory
        {"kernel32.dll", false},               // loaded already and on the search path
        {"only-ext\\library", false},          // ".dll" not added to find a file
        {"copy", false},
    };
    for (const auto &c : cases) {
        run_options options;
        options.directory = directory_;
        const finished f = run_host("--library \"" + c.library + "\" 1 3 2 10 20", options);
        if (c.loads) {
            EXPECT_EQ(f.status, 0u) << c.library << ": " << f.err;
            EXPECT_EQ(lines(f.out), "10 10 10 20 20 20\n") << c.library;
        } else {
            EXPECT_EQ(f.status, 1u) << c.library;
            EXPECT_EQ(f.out, "") << c.library;
            std::string shown; // as messages show it, a backslash doubled
            for (const char ch : c.library) {
                shown += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            }
            EXPECT_EQ(f.err.rfind("tessolan-host: cannot load library '" + shown + "'", 0), 0u)
                << c.library << ": " << f.err;
        }
    }
}

} // namespace
