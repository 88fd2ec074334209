// SPDX-License-Identifier: MIT
// tessolan-host: the reference host. Loads the block library by file name,
// configures it with three parameters and runs update on input vectors
// given on the command line or read from standard input, one per line.
// Its memory is what the block reads and writes and a constant: the
// arrays' size is checked against a limit before anything is allocated,
// they are never filled in advance (pages the block does not touch cost
// nothing), the output array is made only once a step's inputs are right,
// and input is read and output written in fixed chunks.
#include "block_library.h"
#include "block_sizing.h"
#include "dynamic_library.h"
#include "input_lines.h"
#include "memory_limit.h"
#include "number_text.h"
#include "option_suggestion.h"
#include "output_writer.h"
#include "printable_text.h"
#include "tessolan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace tessolan_tools;

// The version is the block's: the whole of it from the build (a build past
// the release has one of its own), else the release in the header.
#define TESSOLAN_HOST_TEXT(x) #x
#define TESSOLAN_HOST_NUMBER(x) TESSOLAN_HOST_TEXT(x)
#if !defined(TESSOLAN_VERSION_TEXT)
#define TESSOLAN_VERSION_TEXT                                                                                   \
    TESSOLAN_HOST_NUMBER(TESSOLAN_VERSION_MAJOR)                                                                \
    "." TESSOLAN_HOST_NUMBER(TESSOLAN_VERSION_MINOR) "." TESSOLAN_HOST_NUMBER(TESSOLAN_VERSION_PATCH)
#endif
const char *const version_text = "tessolan-host " TESSOLAN_VERSION_TEXT "\n";

const char *const usage_text =
    R"(usage: tessolan-host [OPTION...] MODE BLOCK_LENGTH BLOCK_COUNT [INPUT...]

Loads the tessolan block library, calls initialize with the three parameters
MODE, BLOCK_LENGTH and BLOCK_COUNT, then calls update and prints the outputs.

Parameters (each truncated toward zero to a 32-bit integer; NaN, infinities
and values out of range become -2147483648):
  MODE          1 selects block fill, 2 broadcast, any other value one-to-one
  BLOCK_LENGTH  copies of each input in block fill; a factor of the count
  BLOCK_COUNT   inputs (and output blocks) in block fill; a factor of the count

Mappings, with N = BLOCK_COUNT x BLOCK_LENGTH outputs (none unless N is
between 1 and 2147483647):
  block fill    each of the first BLOCK_COUNT inputs is written BLOCK_LENGTH
                times in a row (nothing unless both counts are positive)
  broadcast     the first input is written to all N outputs
  one-to-one    the first N inputs are written to the N outputs in order

With INPUT values, update is called once with them. Without, each line of
standard input holds one input vector and gives one line of outputs: numbers
separated by spaces, tabs or a comma (an empty field between commas is an
error), lines ending in LF or CRLF; blank lines are skipped. Exactly as many
inputs as the settings read must be given.

Numbers, read and printed, one text per double, so that every bit shows:
  10  0.1  -0  5e-324    finite values: outputs are printed as the shortest
                         decimal that reads back as the same double
  inf  -inf              the infinities
  nan  -nan              quiet NaNs, the sign bit set for -nan
  nan(0x123)             a quiet NaN and its payload, the low 51 bits of
                         the significand (below the quiet bit)
  snan(0x1)  -snan(0x1)  a signalling NaN (its payload is never zero); the
                         block returns it quiet, as nan(0x1)
Also read: a leading +, infinity, hexadecimal floating point (0x1.8p+1),
payloads in decimal (nan(291)), any letter case. Text beyond the largest
double (1e400) is an error; text below the smallest rounds to a subnormal or
to zero.

Options, before, between or after the parameters and inputs:
  --library PATH, --library=PATH
                    load this library file instead of the one beside
                    tessolan-host; a name without a directory means the
                    file in the current directory
  --max-memory SIZE, --max-memory=SIZE
                    refuse settings whose two arrays need more than SIZE
                    bytes (a number, optionally with k, m, g or t, powers
                    of 1024, in any case and with or without iB: 512m,
                    1G, 2GiB); by default half of the physical memory
  -h, --help        show this text
  --version         show the version
  --                end of options: what follows is a parameter or an input
                    even if it looks like an option (numbers such as -1 or
                    -inf never need it)

Exit status: 0 on success; 1 when the library does not load, the arrays
exceed the memory limit or cannot be allocated, or standard input cannot be
read or standard output written; 2 for a usage or input error. When the
reader of standard output goes away (a closed pipe), the host ends quietly
as SIGPIPE ends it.
)";

struct block_functions {
    tessolan_initialize_fn initialize = nullptr;
    tessolan_update_fn update = nullptr;
};

// Set by the build: directories relative to the host's.
#if !defined(TESSOLAN_BUILT_LIBRARY_DIRECTORY)
#define TESSOLAN_BUILT_LIBRARY_DIRECTORY ""
#endif
#if !defined(TESSOLAN_INSTALLED_LIBRARY_DIRECTORY)
#define TESSOLAN_INSTALLED_LIBRARY_DIRECTORY ""
#endif

// Where the library is looked for, in order: beside the host; else where
// the build put it, relative to the host (a parent project may keep
// libraries apart from programs); else in the installed library directory
// relative to the host. Each place once.
std::vector<std::string> default_library_paths() {
    const std::string directory = executable_directory();
    std::vector<std::string> paths{directory + default_library_file_name()};
    if (directory.empty()) {
        return paths;
    }
    for (const char *relative : {TESSOLAN_BUILT_LIBRARY_DIRECTORY, TESSOLAN_INSTALLED_LIBRARY_DIRECTORY}) {
        if (*relative == '\0') {
            continue;
        }
        const std::string candidate =
            (std::filesystem::path(directory + relative) / default_library_file_name()).lexically_normal().string();
        if (std::find(paths.begin(), paths.end(), candidate) == paths.end()) {
            paths.push_back(candidate);
        }
    }
    return paths;
}

// The first of those that exists, or "" when none does.
std::string first_existing(const std::vector<std::string> &paths) {
    for (const std::string &path : paths) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            return path;
        }
    }
    return "";
}

std::string quoted_list(const std::vector<std::string> &paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i != 0) {
            text.append(i + 1 == paths.size() ? " or " : ", ");
        }
        text.append("'").append(printable(paths[i], 4096)).append("'");
    }
    return text;
}

std::string describe_settings(const block_sizing &sizing) {
    return "(mode " + std::to_string(sizing.mode) + ", block_length " + std::to_string(sizing.block_length) +
           ", block_count " + std::to_string(sizing.block_count) + ")";
}

std::string plural(std::size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Why settings that read no input write nothing either: the count of
// outputs out of range, or block fill without two positive counts.
std::string why_nothing_is_read(const block_sizing &sizing) {
    const std::int64_t product = std::int64_t{sizing.block_count} * sizing.block_length;
    const std::string count = "block_count x block_length = " + std::to_string(product);
    if (product > 2147483647) {
        return count + " is beyond 2147483647";
    }
    if (product < 1) {
        return count + " is below 1";
    }
    return "block fill needs both counts positive";
}

// Checks the number of inputs against the settings; returns "" when right.
std::string input_count_problem(std::size_t given, const block_sizing &sizing) {
    if (given == sizing.inputs) {
        return "";
    }
    std::string problem = plural(given, "input") + " given, but the settings " + describe_settings(sizing) +
                          " read " + plural(sizing.inputs, "input");
    if (sizing.inputs == 0) {
        problem += " and write nothing: " + why_nothing_is_read(sizing);
    }
    return problem;
}

// Parses a number straight into its place, as bits (see number_text.h).
number_problem parse_into(const std::string &token, double *place) {
    std::uint64_t bits = 0;
    const number_problem problem = parse_number(token, bits);
    if (problem == number_problem::none) {
        std::memcpy(place, &bits, sizeof bits);
    }
    return problem;
}

// An array of doubles left uninitialised: update or the input reader
// writes every element before it is read, and a large array's pages stay
// untouched, so free, until then.
class double_array {
public:
    // False when the memory is not there.
    bool allocate(std::size_t count) {
        elements_.reset(new (std::nothrow) double[count]);
        count_ = elements_ ? count : 0;
        return elements_ != nullptr;
    }
    double *data() { return elements_.get(); }
    std::size_t size() const { return count_; }
    bool empty() const { return !elements_; }

private:
    std::unique_ptr<double[]> elements_;
    std::size_t count_ = 0;
};

struct command_line {
    std::string library_path;
    bool library_given = false;
    std::uint64_t max_memory = 0;
    bool max_memory_given = false;
    std::vector<std::string> positional;
};

bool is_option_like(const std::string &argument) {
    if (argument.size() < 2 || argument[0] != '-' ||
        !(argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z'))) {
        return false;
    }
    std::uint64_t ignored = 0;
    return parse_number(argument, ignored) != number_problem::none; // "-inf", "-nan" are numbers
}

class host {
public:
    host() : out_(stdout) {}

    int run(int argc, char **argv);

private:
    int parse_arguments(int argc, char **argv, bool &done);
    int run_command_line(const std::vector<double> &command_line_inputs);
    int run_standard_input();
    // Makes the output array when it is first needed; false (with the
    // message written) when it cannot be had.
    bool allocate_outputs(int &status);
    std::ptrdiff_t read_standard_input(char *buffer, std::size_t size);

    // An error message on standard error, after what standard output already
    // holds; returns the exit status.
    int fail(const std::string &message, int status);
    int finish();
    std::string cannot_allocate() const;

    output_writer out_;
    command_line arguments_;
    block_sizing sizing_{};
    block_functions block_;
    double_array outputs_;
    double_array inputs_;
};

std::string host::cannot_allocate() const {
    return "cannot allocate " + describe_bytes(sizing_.array_bytes()) + " for the arrays of the settings " +
           describe_settings(sizing_);
}

bool host::allocate_outputs(int &status) {
    if (!outputs_.empty() || outputs_.allocate(sizing_.outputs)) {
        return true;
    }
    status = fail(cannot_allocate(), 1);
    return false;
}

int host::fail(const std::string &message, int status) {
    const bool written = out_.flush(); // everything already produced stays
    std::fprintf(stderr, "tessolan-host: %s\n", message.c_str());
    return written ? status : report_write_failure(out_.error());
}

int host::finish() { return out_.close() ? 0 : report_write_failure(out_.error()); }

int host::parse_arguments(int argc, char **argv, bool &done) {
    done = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options_done) {
            arguments_.positional.push_back(argument);
            continue;
        }
        std::string option = argument;
        std::string value;
        bool has_value = false;
        const auto equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            option = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            has_value = true;
        }
        const bool takes_value = option == "--library" || option == "--max-memory";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                return fail("option " + option + " needs a value (see --help)", 2);
            }
            value = argv[++i];
        }
        if (argument == "--") {
            options_done = true;
        } else if (argument == "--help" || argument == "-h") {
            out_.text(usage_text, std::strlen(usage_text));
            done = true;
            return finish();
        } else if (argument == "--version") {
            out_.text(version_text, std::strlen(version_text));
            done = true;
            return finish();
        } else if (option == "--library") {
            if (value.empty()) {
                return fail("option --library needs a file path, got ''", 2);
            }
            arguments_.library_path = value;
            arguments_.library_given = true;
        } else if (option == "--max-memory") {
            std::uint64_t size = 0;
            const byte_size_problem problem = parse_byte_size(value, size);
            if (problem == byte_size_problem::too_large) {
                return fail("option --max-memory: '" + printable(value) + "' is too large (at most 2^64 - 1 bytes)",
                            2);
            }
            if (problem != byte_size_problem::none) {
                return fail("option --max-memory: '" + printable(value) +
                                "' is not a size (bytes, or a number with k, m, g or t, as 1g or 1GiB)",
                            2);
            }
            arguments_.max_memory = size;
            arguments_.max_memory_given = true;
        } else if (is_option_like(argument)) {
            const std::string nearest = nearest_option(argument);
            return fail("unknown option '" + printable(argument) + "'" +
                            (nearest.empty() ? "" : "; did you mean " + nearest + "?") + " (see --help)",
                        2);
        } else {
            arguments_.positional.push_back(argument);
        }
    }
    return 0;
}

int host::run(int argc, char **argv) {
    bool done = false;
    const int status = parse_arguments(argc, argv, done);
    if (status != 0 || done) {
        return status;
    }
    const std::vector<std::string> &positional = arguments_.positional;
    if (positional.size() < 3) {
        return fail("expected the three parameters MODE BLOCK_LENGTH BLOCK_COUNT, got " +
                        std::to_string(positional.size()) + " (see --help)",
                    2);
    }

    double params[3] = {0.0, 0.0, 0.0};
    static const char *const parameter_names[3] = {"MODE", "BLOCK_LENGTH", "BLOCK_COUNT"};
    for (std::size_t k = 0; k < 3; ++k) {
        const number_problem problem = parse_into(positional[k], &params[k]);
        if (problem != number_problem::none) {
            return fail("parameter " + std::to_string(k + 1) + " (" + parameter_names[k] + "): '" +
                            printable(positional[k]) + "' " + describe(problem),
                        2);
        }
    }
    std::vector<double> command_line_inputs(positional.size() - 3);
    for (std::size_t k = 3; k < positional.size(); ++k) {
        const number_problem problem = parse_into(positional[k], &command_line_inputs[k - 3]);
        if (problem != number_problem::none) {
            std::string message =
                "input " + std::to_string(k - 2) + ": '" + printable(positional[k]) + "' " + describe(problem);
            std::error_code error;
            if (k == 3 && std::filesystem::is_regular_file(positional[k], error)) {
                message += " (inputs are read from standard input: use < " + printable(positional[k]) + ")";
            }
            return fail(message, 2);
        }
    }

    sizing_ = sizing_for(params);
    const bool inputs_on_command_line = !command_line_inputs.empty();
    if (inputs_on_command_line) {
        const std::string problem = input_count_problem(command_line_inputs.size(), sizing_);
        if (!problem.empty()) {
            return fail("command line: " + problem, 2);
        }
    }

    // The arrays are sized, and refused, before anything is allocated.
    const std::uint64_t bytes = sizing_.array_bytes();
    const std::uint64_t limit = arguments_.max_memory_given ? arguments_.max_memory : default_memory_limit();
    if (bytes > limit) {
        return fail("the settings " + describe_settings(sizing_) + " need " + describe_bytes(bytes) + " for " +
                        plural(sizing_.inputs, "input") + " and " + plural(sizing_.outputs, "output") +
                        ", more than the " + describe_bytes(limit) +
                        (arguments_.max_memory_given ? " that --max-memory allows"
                                                     : " allowed by default (half of the physical memory; "
                                                       "see --max-memory)"),
                    1);
    }

    std::string library_path = arguments_.library_path;
    if (!arguments_.library_given) {
        const std::vector<std::string> paths = default_library_paths();
        library_path = first_existing(paths);
        if (library_path.empty()) {
            return fail("cannot find the library: no file " + quoted_list(paths) + " (see --library)", 1);
        }
    }
    block_library library;
    if (!library.open(library_path)) {
        if (library.missing_export() != nullptr) {
            return fail("library '" + printable(library_path, 4096) + "' has no export '" +
                            library.missing_export() + "'",
                        1);
        }
        return fail("cannot load library '" + printable(library_path, 4096) + "': " +
                        printable(library.load_error(), 4096),
                    1);
    }
    block_.initialize = library.initialize_export();
    block_.update = library.update_export();

    if (bytes > SIZE_MAX) { // beyond the address space
        return fail(cannot_allocate(), 1);
    }
    // Inputs from standard input are read straight into their array; the
    // outputs wait until a line has the right number of inputs.
    if (!inputs_on_command_line && !inputs_.allocate(sizing_.inputs)) {
        return fail(cannot_allocate(), 1);
    }

    double result = 0.0;
    block_.initialize(params, &result);
    return inputs_on_command_line ? run_command_line(command_line_inputs) : run_standard_input();
}

void write_line(output_writer &out, double_array &values) {
    for (std::size_t i = 0; i < values.size() && !out.failed(); ++i) {
        if (i != 0) {
            out.character(' ');
        }
        std::uint64_t bits = 0;
        std::memcpy(&bits, values.data() + i, sizeof bits);
        out.number(bits);
    }
    out.character('\n');
}

int host::run_command_line(const std::vector<double> &command_line_inputs) {
    int status = 0;
    if (!allocate_outputs(status)) {
        return status;
    }
    block_.update(command_line_inputs.data(), outputs_.data());
    write_line(out_, outputs_);
    return finish();
}

std::ptrdiff_t host::read_standard_input(char *buffer, std::size_t size) {
    // Output so far goes out before the host waits for more input, so that
    // a program driving the host line by line gets each answer.
    if (!out_.flush()) {
        return 0;
    }
    for (;;) {
#if defined(_WIN32)
        const int got = _read(0, buffer, static_cast<unsigned>(size));
#else
        const ssize_t got = read(0, buffer, size);
#endif
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

int host::run_standard_input() {
#if defined(_WIN32)
    // A console, not any character device: _isatty is true for NUL too.
    DWORD console_mode = 0;
    const bool terminal = GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(0)), &console_mode) != 0;
    if (!terminal) {
        _setmode(0, _O_BINARY); // every byte as it is; a console keeps Ctrl-Z as its end
    }
    const char *const end_key = "Ctrl-Z and Enter";
#else
    const bool terminal = isatty(0) != 0;
    const char *const end_key = "Ctrl-D";
#endif
    if (terminal) {
        std::fprintf(stderr,
                     "tessolan-host: reading input vectors from the terminal, one per line; end with %s "
                     "(see --help)\n",
                     end_key);
    }
    input_lines lines([this](char *buffer, std::size_t size) { return read_standard_input(buffer, size); });
    for (;;) {
        std::size_t count = 0;
        const input_lines::outcome outcome = lines.next(inputs_.data(), inputs_.size(), count);
        if (out_.failed()) {
            break;
        }
        if (outcome == input_lines::outcome::error) {
            return fail(lines.error(), lines.read_failed() ? 1 : 2);
        }
        if (outcome == input_lines::outcome::end) {
            break;
        }
        const std::string problem = input_count_problem(count, sizing_);
        if (!problem.empty()) {
            return fail("line " + std::to_string(lines.line_number()) + ": " + problem, 2);
        }
        int status = 0;
        if (!allocate_outputs(status)) {
            return status;
        }
        block_.update(inputs_.data(), outputs_.data());
        write_line(out_, outputs_);
        if (out_.failed()) {
            break;
        }
    }
    return finish();
}

} // namespace

int main(int argc, char **argv) {
    host program;
    return program.run(argc, argv);
}
