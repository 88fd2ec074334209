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
#include "core/block_rules.h"
#include "dynamic_library.h"
#include "host_options.h"
#include "input_lines.h"
#include "library_search.h"
#include "memory_limit.h"
#include "number_text.h"
#include "option_suggestion.h"
#include "output_writer.h"
#include "printable_text.h"
#include "tessolan.h"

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

// The version is the block's, whole, from the build: a build past the
// release has one of its own, which the header's release numbers lack.
#if !defined(TESSOLAN_VERSION_TEXT)
#error "TESSOLAN_VERSION_TEXT is defined by the build (tools/CMakeLists.txt)"
#endif
const char *const version_text = "tessolan-host " TESSOLAN_VERSION_TEXT "\n";

// --help: the text around the option table.
std::string usage_text() {
    std::string text = R"(usage: tessolan-host [OPTION...] MODE BLOCK_LENGTH BLOCK_COUNT [INPUT...]

Loads the tessolan block library, calls initialize with the three parameters
MODE, BLOCK_LENGTH and BLOCK_COUNT, then calls update and prints the outputs.

Parameters (each truncated toward zero to a 32-bit integer; NaN, infinities
and values out of range become -2147483648):
  MODE          1 selects block fill, 2 broadcast, any other value one-to-one
  BLOCK_LENGTH  copies of each input in block fill; a factor of the count
  BLOCK_COUNT   inputs (and output blocks) in block fill; a factor of the count

Mappings, with N = BLOCK_COUNT x BLOCK_LENGTH outputs (none unless N is
)";
    text += "between " + std::to_string(tessolan::fewest_elements) + " and " +
            std::to_string(tessolan::most_elements) + "):\n";
    text += R"(  block fill    each of the first BLOCK_COUNT inputs is written BLOCK_LENGTH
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

Without --library, the library is looked for beside tessolan-host, then in
the installation's library directory when tessolan-host stands in its
installation; never in the current directory. A file found that is not a
regular file, or that others may write to, is refused.

Options, before, between or after the parameters and inputs:
)";
    text += host_options_help();
    text += R"(
Exit status: 0 on success; 1 when the library is not found, is refused or
does not load, the arrays exceed the memory limit or cannot be allocated, or
standard input cannot be read or standard output written; 2 for a usage or
input error. When the reader of standard output goes away (a closed pipe),
the host ends quietly as SIGPIPE ends it.
)";
    return text;
}

// Set by the build: the library's directory relative to the host's and the
// way back, as built and as installed.
#if !defined(TESSOLAN_BUILT_LIBRARY_DIRECTORY)
#define TESSOLAN_BUILT_LIBRARY_DIRECTORY ""
#define TESSOLAN_BUILT_HOST_DIRECTORY ""
#endif
#if !defined(TESSOLAN_INSTALLED_LIBRARY_DIRECTORY)
#define TESSOLAN_INSTALLED_LIBRARY_DIRECTORY ""
#define TESSOLAN_INSTALLED_HOST_DIRECTORY ""
#endif

// Where the library is looked for after the host's own directory, in
// order: where the build put it (a parent project may keep libraries apart
// from programs), then the installation's library directory.
const std::vector<library_place> &library_places() {
    static const std::vector<library_place> places = {
        {TESSOLAN_BUILT_LIBRARY_DIRECTORY, TESSOLAN_BUILT_HOST_DIRECTORY},
        {TESSOLAN_INSTALLED_LIBRARY_DIRECTORY, TESSOLAN_INSTALLED_HOST_DIRECTORY}};
    return places;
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

std::string quoted_path(const std::string &path) { return std::string("'").append(printable(path, 4096)).append("'"); }

std::string plural(std::size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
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

bool is_number(const std::string &text) {
    std::uint64_t ignored = 0;
    return parse_number(text, ignored) == number_problem::none;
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
    const double *data() const { return elements_.get(); }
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

// An option when it starts with "--", or "-" and a small letter, and is no
// number ("-inf", "-nan" are numbers).
bool is_option_like(const std::string &argument) {
    return argument.size() >= 2 && argument[0] == '-' &&
           (argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z')) && !is_number(argument);
}

class host {
public:
    host() : out_(stdout) {}

    int run(int argc, char **argv);

private:
    // Each step returns 0 to go on, else the exit status (its message
    // written); done is set when the run is over (--help, --version).
    int parse_arguments(int argc, char **argv, bool &done);
    int apply_option(const host_option_entry &option, const std::string &value, bool &options_done, bool &done);
    int set_library(const std::string &value);
    int set_max_memory(const std::string &value);
    int read_parameters();
    int read_command_line_inputs();
    int check_memory();
    int find_library(std::string &path);
    int load_library();
    int run_command_line();
    int run_standard_input();
    // Makes the output array when it is first needed; false (with the
    // message written) when it cannot be had.
    bool allocate_outputs(int &status);
    std::ptrdiff_t read_standard_input(char *buffer, std::size_t size);
    void write_outputs();

    // An error message on standard error, after what standard output already
    // holds; returns the exit status.
    int fail(const std::string &message, int status);
    int finish();
    std::string cannot_allocate() const;
    // "(mode 2, block_length -2147483648 from '1e12', block_count 1)": each
    // setting, and the text it came from when that is not its number.
    std::string describe_settings() const;
    // "" when the number of inputs is what the settings read, else why not.
    std::string input_count_problem(std::size_t given) const;

    output_writer out_;
    command_line arguments_;
    double params_[3] = {0.0, 0.0, 0.0};
    std::vector<double> command_line_inputs_;
    block_sizing sizing_{};
    block_library library_;
    double_array outputs_;
    double_array inputs_;
};

std::string host::describe_settings() const {
    static const char *const names[3] = {"mode", "block_length", "block_count"};
    const std::int32_t settings[3] = {sizing_.mode, sizing_.block_length, sizing_.block_count};
    std::string text = "(";
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string number = std::to_string(settings[k]);
        text += (k == 0 ? "" : ", ") + std::string(names[k]) + " " + number;
        if (arguments_.positional[k] != number) {
            text += " from '" + printable(arguments_.positional[k]) + "'";
        }
    }
    return text + ")";
}

std::string host::input_count_problem(std::size_t given) const {
    if (given == sizing_.inputs) {
        return "";
    }
    std::string problem = plural(given, "input") + " given, but the settings " + describe_settings() + " read " +
                          plural(sizing_.inputs, "input");
    if (sizing_.inputs == 0) {
        problem += " and write nothing: " + why_nothing_is_read(sizing_);
    }
    return problem;
}

std::string host::cannot_allocate() const {
    return "cannot allocate " + describe_bytes(sizing_.array_bytes()) + " for the arrays of the settings " +
           describe_settings();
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
        if (options_done || !is_option_like(argument)) {
            arguments_.positional.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const host_option_entry *option = find_host_option(name);
        if (option == nullptr || (equals != std::string::npos && option->value == nullptr)) {
            const std::string nearest = nearest_option(argument, suggested_option_names());
            return fail("unknown option '" + printable(argument) + "'" +
                            (nearest.empty() ? "" : "; did you mean " + nearest + "?") + " (see --help)",
                        2);
        }
        std::string value;
        if (option->value != nullptr && equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (option->value != nullptr) {
            if (i + 1 >= argc) {
                return fail("option " + name + " needs a value (see --help)", 2);
            }
            value = argv[++i];
        }
        const int status = apply_option(*option, value, options_done, done);
        if (status != 0 || done) {
            return status;
        }
    }
    return 0;
}

int host::apply_option(const host_option_entry &option, const std::string &value, bool &options_done, bool &done) {
    switch (option.id) {
    case host_option::library:
        return set_library(value);
    case host_option::max_memory:
        return set_max_memory(value);
    case host_option::help: {
        const std::string text = usage_text();
        out_.text(text.data(), text.size());
        done = true;
        return finish();
    }
    case host_option::version:
        out_.text(version_text, std::strlen(version_text));
        done = true;
        return finish();
    case host_option::end_of_options:
        options_done = true;
        return 0;
    }
    return 0;
}

int host::set_library(const std::string &value) {
    if (value.empty()) {
        return fail("option --library needs a file path, got ''", 2);
    }
    // "--library 1 3 2": the path forgotten, the mode taken in its place.
    std::error_code error;
    if (is_number(value) && !std::filesystem::exists(value, error)) {
        return fail("option --library: the file path is missing ('" + printable(value) +
                        "' is a number and no file; see --help)",
                    2);
    }
    arguments_.library_path = value;
    arguments_.library_given = true;
    return 0;
}

int host::set_max_memory(const std::string &value) {
    std::uint64_t size = 0;
    const byte_size_problem problem = parse_byte_size(value, size);
    if (problem == byte_size_problem::too_large) {
        return fail("option --max-memory: '" + printable(value) + "' is too large (at most 2^64 - 1 bytes)", 2);
    }
    if (problem != byte_size_problem::none) {
        return fail("option --max-memory: '" + printable(value) +
                        "' is not a size (bytes, or a number with k, m, g or t, as 1g or 1GiB)",
                    2);
    }
    arguments_.max_memory = size;
    arguments_.max_memory_given = true;
    return 0;
}

int host::read_parameters() {
    const std::vector<std::string> &positional = arguments_.positional;
    if (positional.size() < 3) {
        return fail("expected the three parameters MODE BLOCK_LENGTH BLOCK_COUNT, got " +
                        std::to_string(positional.size()) + " (see --help)",
                    2);
    }
    static const char *const parameter_names[3] = {"MODE", "BLOCK_LENGTH", "BLOCK_COUNT"};
    for (std::size_t k = 0; k < 3; ++k) {
        const number_problem problem = parse_into(positional[k], &params_[k]);
        if (problem != number_problem::none) {
            return fail("parameter " + std::to_string(k + 1) + " (" + parameter_names[k] + "): '" +
                            printable(positional[k]) + "' " + describe(problem),
                        2);
        }
    }
    sizing_ = sizing_for(params_);
    return read_command_line_inputs();
}

int host::read_command_line_inputs() {
    const std::vector<std::string> &positional = arguments_.positional;
    command_line_inputs_.resize(positional.size() - 3);
    for (std::size_t k = 3; k < positional.size(); ++k) {
        const number_problem problem = parse_into(positional[k], &command_line_inputs_[k - 3]);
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
    if (command_line_inputs_.empty()) {
        return 0;
    }
    const std::string problem = input_count_problem(command_line_inputs_.size());
    return problem.empty() ? 0 : fail("command line: " + problem, 2);
}

// The arrays are sized, and refused, before anything is allocated.
int host::check_memory() {
    const std::uint64_t bytes = sizing_.array_bytes();
    const memory_limit limit = arguments_.max_memory_given ? memory_limit{arguments_.max_memory, ""}
                                                           : default_memory_limit();
    if (bytes > limit.bytes) {
        return fail("the settings " + describe_settings() + " need " + describe_bytes(bytes) + " for " +
                        plural(sizing_.inputs, "input") + " and " + plural(sizing_.outputs, "output") +
                        ", more than the " + describe_bytes(limit.bytes) +
                        (arguments_.max_memory_given ? " that --max-memory allows"
                                                     : " allowed by default (" + limit.source + "; see --max-memory)"),
                    1);
    }
    return bytes > SIZE_MAX ? fail(cannot_allocate(), 1) : 0; // beyond the address space
}

// The first of the places searched that holds a file, if the host may trust it.
int host::find_library(std::string &path) {
    std::string why;
    const std::string directory = executable_directory(&why);
    if (directory.empty()) {
        return fail("cannot find the library: the host's own path cannot be read (" + why +
                        "); give the library with --library",
                    1);
    }
    const std::vector<std::string> paths =
        library_candidates(directory, default_library_file_name(), library_places());
    for (const std::string &candidate : paths) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            continue;
        }
        if (const std::string kind = not_a_regular_file(candidate); !kind.empty()) {
            return fail("refusing the library " + quoted_path(candidate) + ": it is " + kind +
                            ", not a regular file (see --library)",
                        1);
        }
        if (const std::string reason = untrusted_because(candidate); !reason.empty()) {
            return fail("refusing the library " + quoted_path(candidate) + ": " + printable(reason, 4096) +
                            " (see --library)",
                        1);
        }
        path = candidate;
        return 0;
    }
    return fail("cannot find the library: no file " + quoted_list(paths) + " (see --library)", 1);
}

int host::load_library() {
    std::string path = arguments_.library_path;
    if (!arguments_.library_given) {
        if (const int status = find_library(path); status != 0) {
            return status;
        }
    }
    // A FIFO or a device would block the loader, or feed it without end.
    if (const std::string kind = not_a_regular_file(path); !kind.empty()) {
        return fail("library " + quoted_path(path) + " is " + kind + ", not a regular file", 1);
    }
    if (library_.open(path)) {
        return 0;
    }
    if (library_.missing_export() != nullptr) {
        return fail("library " + quoted_path(path) + " has no export '" + library_.missing_export() + "'", 1);
    }
    return fail("cannot load library " + quoted_path(path) + ": " + printable(library_.load_error(), 4096), 1);
}

int host::run(int argc, char **argv) {
    bool done = false;
    int status = parse_arguments(argc, argv, done);
    if (status != 0 || done) {
        return status;
    }
    for (int (host::*step)() : {&host::read_parameters, &host::check_memory, &host::load_library}) {
        if ((status = (this->*step)()) != 0) {
            return status;
        }
    }
    // Inputs from standard input are read straight into their array; the
    // outputs wait until a line has the right number of inputs.
    if (command_line_inputs_.empty() && !inputs_.allocate(sizing_.inputs)) {
        return fail(cannot_allocate(), 1);
    }
    double result = 0.0;
    library_.initialize(params_, &result);
    return command_line_inputs_.empty() ? run_standard_input() : run_command_line();
}

void host::write_outputs() {
    for (std::size_t i = 0; i < outputs_.size() && !out_.failed(); ++i) {
        if (i != 0) {
            out_.character(' ');
        }
        std::uint64_t bits = 0;
        std::memcpy(&bits, outputs_.data() + i, sizeof bits);
        out_.number(bits);
    }
    out_.character('\n');
}

int host::run_command_line() {
    int status = 0;
    if (!allocate_outputs(status)) {
        return status;
    }
    library_.update(command_line_inputs_.data(), outputs_.data());
    write_outputs();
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

// Says on standard error how to end the input when it is a terminal.
void greet_a_terminal() {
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
}

int host::run_standard_input() {
    greet_a_terminal();
    input_lines lines([this](char *buffer, std::size_t size) { return read_standard_input(buffer, size); });
    for (;;) {
        std::size_t count = 0;
        const input_lines::outcome outcome = lines.next(inputs_.data(), inputs_.size(), count);
        if (out_.failed() || outcome == input_lines::outcome::end) {
            break;
        }
        if (outcome == input_lines::outcome::error) {
            return fail(lines.error(), lines.read_failed() ? 1 : 2);
        }
        if (const std::string problem = input_count_problem(count); !problem.empty()) {
            return fail("line " + std::to_string(lines.line_number()) + ": " + problem, 2);
        }
        int status = 0;
        if (!allocate_outputs(status)) {
            return status;
        }
        library_.update(inputs_.data(), outputs_.data());
        write_outputs();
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
