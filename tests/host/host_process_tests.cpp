// SPDX-License-Identifier: MIT
// tessolan-host as a process on Linux: a reader that goes away, a terminal
// on standard input, an empty argument, the host's peak resident memory,
// answers line by line, and a host that cannot read its own path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct finished {
    int status = 0;
    std::string out;
    std::string err;
    long peak_kib = 0;
};

std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

struct spawn_options {
    int stdin_fd = -1;           // -1: /dev/null
    bool ignore_sigpipe = false; // as the host's parent may leave it
    bool block_sigpipe = false;  // likewise: blocked, which exec keeps
    std::size_t read_then_close = 0; // 0: read all of standard output
    std::string host = TESSOLAN_HOST_PATH;
};

// Runs the host with these arguments; standard output and error are pipes.
finished run_host(const std::vector<std::string> &arguments, const spawn_options &options = {}) {
    int out[2];
    int err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    std::vector<char *> argv;
    std::string host = options.host;
    argv.push_back(host.data());
    std::vector<std::string> copies = arguments;
    for (std::string &a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = options.stdin_fd >= 0 ? options.stdin_fd : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        sigprocmask(options.block_sigpipe ? SIG_BLOCK : SIG_UNBLOCK, &pipe_signal, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    finished result;
    std::thread error_reader([&] { result.err = read_all(err[0]); });
    if (options.read_then_close == 0) {
        result.out = read_all(out[0]);
    } else {
        std::vector<char> some(options.read_then_close);
        std::size_t got = 0;
        while (got < some.size()) {
            const ssize_t n = read(out[0], some.data() + got, some.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        result.out.assign(some.data(), got);
    }
    close(out[0]);
    rusage usage{};
    EXPECT_EQ(wait4(pid, &result.status, 0, &usage), pid);
    error_reader.join();
    close(err[0]);
    result.peak_kib = usage.ru_maxrss;
    return result;
}

// A file of this text as standard input.
int input_file(const std::string &text) {
    char name[] = "/tmp/tessolan-host-input-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    unlink(name);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string repeated(const std::string &piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The reader of standard output closes it early: the host ends at once,
// quietly, as SIGPIPE ends a program, even when its parent ignores or
// blocks SIGPIPE.
TEST(HostProcess, ClosedPipeEndsTheHostQuietlyBySigpipe) {
    enum class parent { leaves_default, ignores, blocks };
    for (const parent disposition : {parent::leaves_default, parent::ignores, parent::blocks}) {
        for (const bool from_standard_input : {false, true}) {
            SCOPED_TRACE(std::string(disposition == parent::ignores  ? "SIGPIPE ignored"
                                     : disposition == parent::blocks ? "SIGPIPE blocked"
                                                                     : "SIGPIPE default") +
                         (from_standard_input ? ", inputs from standard input" : ", inputs on the command line"));
            spawn_options options;
            options.ignore_sigpipe = disposition == parent::ignores;
            options.block_sigpipe = disposition == parent::blocks;
            options.read_then_close = 100;
            std::vector<std::string> arguments = {"2", "4194304", "1", "7"};
            if (from_standard_input) {
                arguments = {"1", "3", "2"};
                options.stdin_fd = input_file(repeated("10 20\n", 200000));
            }
            const finished run = run_host(arguments, options);
            if (options.stdin_fd >= 0) {
                close(options.stdin_fd);
            }
            EXPECT_EQ(run.out.substr(0, 4), from_standard_input ? "10 1" : "7 7 ");
            ASSERT_TRUE(WIFSIGNALED(run.status)) << "exit status " << WEXITSTATUS(run.status);
            EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
            EXPECT_EQ(run.err, "");
        }
    }
}

// Standard input that cannot be read (a directory) is a failure of the
// host's surroundings, status 1, not an input error (2).
TEST(HostProcess, UnreadableStandardInputIsStatus1) {
    spawn_options options;
    options.stdin_fd = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(options.stdin_fd, 0);
    const finished run = run_host({"1", "3", "2"}, options);
    close(options.stdin_fd);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tessolan-host: cannot read standard input: " + std::string(std::strerror(EISDIR)) + "\n");
}

TEST(HostProcess, EmptyLibraryPathIsAnError) {
    const finished run = run_host({"--library", "", "1", "3", "2", "10", "20"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tessolan-host: option --library needs a file path, got ''\n");
}

// A person at a terminal is told what the host waits for; a program that
// pipes or redirects input is not.
TEST(HostProcess, HintOnlyWhenInputsComeFromATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int user_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(user_side, 0);
    const char typed[] = "5\n\x04"; // a line, then the end-of-file key
    ASSERT_EQ(write(terminal, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
    spawn_options at_terminal;
    at_terminal.stdin_fd = user_side;
    const finished typed_run = run_host({"0", "1", "1"}, at_terminal);
    close(user_side);
    close(terminal);
    EXPECT_EQ(typed_run.out, "5\n");
    EXPECT_EQ(typed_run.err, "tessolan-host: reading input vectors from the terminal, one per line; end with "
                             "Ctrl-D (see --help)\n");

    int from_program[2];
    ASSERT_EQ(pipe(from_program), 0);
    ASSERT_EQ(write(from_program[1], "5\n", 2), 2);
    close(from_program[1]);
    spawn_options piped;
    piped.stdin_fd = from_program[0];
    const finished piped_run = run_host({"0", "1", "1"}, piped);
    close(from_program[0]);
    EXPECT_EQ(piped_run.out, "5\n");
    EXPECT_EQ(piped_run.err, "");

    spawn_options from_file;
    from_file.stdin_fd = input_file("5\n");
    const finished file_run = run_host({"0", "1", "1"}, from_file);
    close(from_file.stdin_fd);
    EXPECT_EQ(file_run.out, "5\n");
    EXPECT_EQ(file_run.err, "");
}

// The host's memory is its two arrays and a constant: neither the output
// line nor the input line is ever held whole.
TEST(HostProcess, PeakMemoryIsTheArraysAndAFewMiB) {
#if defined(TESSOLAN_TEST_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory is not the host's";
#endif
    constexpr long allowance_kib = 4096;
    const struct {
        const char *name;
        std::vector<std::string> small, large;
        std::size_t inputs, outputs;
        std::string line; // standard input of the large run
        std::size_t repeat;
    } cases[] = {
        {"broadcast from the command line", {"2", "1", "1", "7"}, {"2", "16777216", "1", "7"}, 1, 16777216, "", 0},
        {"one-to-one from standard input", {"0", "1", "1", "1"}, {"0", "4194304", "1"}, 4194304, 4194304, "1 ",
         4194304},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const finished small = run_host(c.small);
        ASSERT_EQ(small.status, 0) << small.err;
        spawn_options options;
        if (!c.line.empty()) {
            options.stdin_fd = input_file(repeated(c.line, c.repeat) + "\n");
        }
        const finished large = run_host(c.large, options);
        if (options.stdin_fd >= 0) {
            close(options.stdin_fd);
        }
        ASSERT_EQ(large.status, 0) << large.err;
        ASSERT_EQ(large.out.size(), 2 * c.outputs) << "every output printed";
        const long arrays_kib = static_cast<long>((c.inputs + c.outputs) * sizeof(double) / 1024);
        EXPECT_LE(large.peak_kib, small.peak_kib + arrays_kib + allowance_kib)
            << "peak " << large.peak_kib << " KiB; alone " << small.peak_kib << " KiB, arrays " << arrays_kib
            << " KiB";
    }
}

// Settings with a large output cost nothing until a step is run: no output
// array for a line with too few inputs, nor for no lines at all, and the
// arrays are never filled in advance. (The limit is given, so that the
// settings are allowed on any machine.)
TEST(HostProcess, LargeSettingsCostNothingUntilAStepRuns) {
#if defined(TESSOLAN_TEST_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory is not the host's";
#endif
    if (std::getenv("TESSOLAN_TEST_UNDER_MEMCHECK") != nullptr) {
        // A child's peak survives its exec, and is then memcheck's own.
        GTEST_SKIP() << "under memcheck, each child starts as a copy of memcheck";
    }
    constexpr long ceiling_kib = 64 * 1024;
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        const char *input;
        int exit_code;
    } cases[] = {
        {"a line with too few inputs for 8 GB of outputs", {"--max-memory=16g", "1", "1000000", "1000"}, "1\n", 2},
        {"no lines for 800 MB of outputs", {"--max-memory=16g", "2", "100000000", "1"}, "", 0},
        {"one-to-one over 1.6 GB, no lines", {"--max-memory=16g", "0", "100000000", "1"}, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spawn_options options;
        options.stdin_fd = input_file(c.input);
        const finished run = run_host(c.arguments, options);
        close(options.stdin_fd);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), c.exit_code) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_LE(run.peak_kib, ceiling_kib) << "peak " << run.peak_kib << " KiB";
    }
}

// Every line of --help fits a terminal of 80 columns.
TEST(HostProcess, HelpFitsEightyColumns) {
    const finished run = run_host({"--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1, ++line) {
        EXPECT_LE(end - start, 80u) << "line " << line << ": " << run.out.substr(start, end - start);
    }
    EXPECT_EQ(start, run.out.size()) << "the text ends with a newline";
}

struct step {
    const char *line, *answer;
};

// Drives the host with these settings one line at a time, each answer
// awaited before the next line is sent. (The wait is bounded only so that a
// host holding its answer back fails here instead of hanging the suite.)
void expect_answers_line_by_line(std::vector<std::string> settings, const std::vector<step> &steps) {
    int to_host[2];
    int from_host[2];
    ASSERT_EQ(pipe(to_host), 0);
    ASSERT_EQ(pipe(from_host), 0);
    std::string host = TESSOLAN_HOST_PATH;
    std::vector<char *> argv = {host.data()};
    for (std::string &setting : settings) {
        argv.push_back(setting.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(to_host[0], 0);
        dup2(from_host[1], 1);
        close(to_host[1]);
        close(from_host[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to_host[0]);
    close(from_host[1]);
    for (const step &each : steps) {
        SCOPED_TRACE(each.line);
        const auto size = static_cast<ssize_t>(std::strlen(each.line));
        ASSERT_EQ(write(to_host[1], each.line, static_cast<std::size_t>(size)), size);
        std::string answer;
        while (answer.empty() || answer.back() != '\n') {
            pollfd ready{from_host[0], POLLIN, 0};
            ASSERT_EQ(poll(&ready, 1, 120000), 1) << "no answer while the host waits for the next line; got '"
                                                  << answer << "'";
            char buffer[256];
            const ssize_t got = read(from_host[0], buffer, sizeof buffer);
            ASSERT_GT(got, 0) << "the host ended early";
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        EXPECT_EQ(answer, each.answer);
    }
    close(to_host[1]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
    close(from_host[0]);
}

// A program that drives the host line by line gets each answer before it
// sends the next line: the host's output is not left in a buffer while it
// waits for input.
TEST(HostProcess, EachAnswerArrivesBeforeTheNextLineIsSent) {
    expect_answers_line_by_line({"1", "2", "1"},
                                {{"1.5\n", "1.5 1.5\n"}, {"-0\n", "-0 -0\n"}, {"nan(0x123)\n", "nan(0x123) nan(0x123)\n"}});
}

// A first line shorter than a byte-order mark is answered at once: the
// host does not wait for three bytes to tell whether the mark is there.
TEST(HostProcess, ShortFirstLineIsAnsweredAtOnce) {
    expect_answers_line_by_line({"0", "1", "1"}, {{"5\n", "5\n"}, {"7\n", "7\n"}});
    expect_answers_line_by_line({"0", "1", "1"}, {{"\xef\xbb\xbf" "5\n", "5\n"}, {"6\n", "6\n"}});
}

// A file's whole content, or "" when it cannot be read.
std::string file_content(const char *path) {
    std::string text;
    const int fd = open(path, O_RDONLY);
    if (fd >= 0) {
        text = read_all(fd);
        close(fd);
    }
    return text;
}

// A host deeper than the system can name (its path over 4096 bytes, so
// that /proc/self/exe gives none) says that it cannot find itself and asks
// for --library; it never takes the library in the current directory.
TEST(HostProcess, HostThatCannotReadItsOwnPathAsksForTheLibrary) {
    char base[] = "/tmp/tessolan-host-deep-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string name(200, 'd');
    std::vector<int> directories = {open(base, O_DIRECTORY)};
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(mkdirat(directories.back(), name.c_str(), 0700), 0);
        directories.push_back(openat(directories.back(), name.c_str(), O_DIRECTORY));
        ASSERT_GE(directories.back(), 0);
    }
    const int deepest = directories.back();
    const struct {
        const char *from, *to;
        mode_t mode;
    } copies[] = {{TESSOLAN_HOST_PATH, "tessolan-host", 0700}, {TESSOLAN_LIBRARY_PATH, "libtessolan.so", 0600}};
    for (const auto &copy : copies) {
        const std::string content = file_content(copy.from);
        ASSERT_FALSE(content.empty()) << copy.from;
        const int fd = openat(deepest, copy.to, O_WRONLY | O_CREAT | O_TRUNC, copy.mode);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        if (fchdir(deepest) != 0) {
            _exit(126);
        }
        execl("./tessolan-host", "tessolan-host", "1", "3", "2", "10", "20", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(err[1]);
    const std::string message = read_all(err[0]);
    close(err[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    // A sanitizer's runtime, which cannot read the path either, may say so
    // on lines of its own before the host's message.
    const std::size_t at = message.find("tessolan-host: cannot find the library: the host's own path cannot be read (");
    EXPECT_TRUE(at != std::string::npos && (at == 0 || message[at - 1] == '\n')) << message;
    EXPECT_NE(message.find("give the library with --library\n"), std::string::npos) << message;
    unlinkat(deepest, "tessolan-host", 0);
    unlinkat(deepest, "libtessolan.so", 0);
    for (std::size_t level = directories.size() - 1; level > 0; --level) {
        close(directories[level]);
        unlinkat(directories[level - 1], name.c_str(), AT_REMOVEDIR);
    }
    close(directories[0]);
    rmdir(base);
}

// A library beside the host that belongs to someone else is refused, with
// the owner named, even where its modes let nobody else write it. (Giving
// a file away takes the administrator; others skip this case.)
TEST(HostProcess, LibraryOfAnotherUserIsRefused) {
    char directory[] = "/tmp/tessolan-host-owner-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string host = std::string(directory) + "/tessolan-host";
    const std::string library = std::string(directory) + "/libtessolan.so";
    const struct {
        const char *from;
        const std::string &to;
        mode_t mode;
    } copies[] = {{TESSOLAN_HOST_PATH, host, 0755}, {TESSOLAN_LIBRARY_PATH, library, 0644}};
    for (const auto &copy : copies) {
        const std::string content = file_content(copy.from);
        const int fd = open(copy.to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, copy.mode);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    const uid_t someone_else = geteuid() == 65534 ? 65533 : 65534;
    const bool given_away = chown(library.c_str(), someone_else, static_cast<gid_t>(-1)) == 0;
    finished run;
    if (given_away) {
        spawn_options options;
        options.host = host;
        run = run_host({"1", "3", "2", "10", "20"}, options);
    }
    unlink(library.c_str());
    unlink(host.c_str());
    rmdir(directory);
    if (!given_away) {
        GTEST_SKIP() << "cannot give a file to another user here";
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "status " << run.status;
    EXPECT_EQ(run.err, "tessolan-host: refusing the library '" + library + "': the file '" + library +
                           "' belongs to another user (uid " + std::to_string(someone_else) + ") (see --library)\n");
}

} // namespace
