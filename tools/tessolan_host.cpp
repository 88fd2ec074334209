// tessolan-host: the reference host. Loads the block library by file name,
// configures it with three parameters and runs update on input vectors
// given on the command line or read from standard input, one per line.
#include "block_sizing.h"
#include "dynamic_library.h"
#include "number_list.h"
#include "tessolan.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace tessolan_tools;

const char *const usage_text =
    R"(usage: tessolan-host [--library PATH] MODE BLOCK_LENGTH BLOCK_COUNT [INPUT...]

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
standard input holds one input vector (numbers separated by spaces or
commas; blank lines are skipped) and gives one line of outputs. Exactly as
many inputs as the settings read must be given. Outputs are printed with
the shortest text that reads back as the same double.

Options:
  --library PATH  load this library file instead of the one beside
                  tessolan-host
  --help          show this text
)";

void fail(const std::string &message) {
    std::cout.flush(); // everything already produced stays
    std::cerr << "tessolan-host: " << message << '\n';
}

// The library beside the host (as built), else in the installed library
// directory relative to it.
std::string default_library_path() {
    const std::string directory = executable_directory();
    const std::string beside = directory + default_library_file_name();
#if defined(TESSOLAN_INSTALLED_LIBRARY_DIRECTORY)
    std::error_code error;
    if (!directory.empty() && !std::filesystem::exists(beside, error)) {
        const std::string installed =
            directory + TESSOLAN_INSTALLED_LIBRARY_DIRECTORY + "/" + default_library_file_name();
        if (std::filesystem::exists(installed, error)) {
            return installed;
        }
    }
#endif
    return beside;
}

std::string describe_settings(const block_sizing &sizing) {
    return "(mode " + std::to_string(sizing.mode) + ", block_length " + std::to_string(sizing.block_length) +
           ", block_count " + std::to_string(sizing.block_count) + ")";
}

std::string plural(std::size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Checks the number of inputs against the settings; returns "" when right.
std::string input_count_problem(std::size_t given, const block_sizing &sizing) {
    if (given == sizing.inputs) {
        return "";
    }
    return plural(given, "input") + " given, but the settings " + describe_settings(sizing) + " read " +
           plural(sizing.inputs, "input");
}

struct block_functions {
    tessolan_initialize_fn initialize = nullptr;
    tessolan_update_fn update = nullptr;
};

} // namespace

int main(int argc, char **argv) {
    std::string library_path;
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!options_done && argument == "--") {
            options_done = true;
        } else if (!options_done && (argument == "--help" || argument == "-h")) {
            std::cout << usage_text;
            return 0;
        } else if (!options_done && argument == "--library") {
            if (i + 1 >= argc) {
                fail("option --library needs a PATH");
                return 2;
            }
            library_path = argv[++i];
        } else if (!options_done && argument.rfind("--library=", 0) == 0) {
            library_path = argument.substr(10);
        } else if (!options_done && argument.size() > 1 && argument[0] == '-' &&
                   (argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z'))) {
            double ignored = 0.0;
            if (!parse_number(argument, ignored)) { // "-inf" and "-nan" are numbers
                fail("unknown option '" + argument + "' (see --help)");
                return 2;
            }
            positional.push_back(argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 3) {
        fail("expected the three parameters MODE BLOCK_LENGTH BLOCK_COUNT, got " +
             std::to_string(positional.size()) + " (see --help)");
        return 2;
    }

    double params[3] = {0.0, 0.0, 0.0};
    static const char *const parameter_names[3] = {"MODE", "BLOCK_LENGTH", "BLOCK_COUNT"};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!parse_number(positional[k], params[k])) {
            fail("parameter " + std::to_string(k + 1) + " (" + parameter_names[k] + "): '" + positional[k] +
                 "' is not a number");
            return 2;
        }
    }
    std::vector<double> command_line_inputs;
    for (std::size_t k = 3; k < positional.size(); ++k) {
        double value = 0.0;
        if (!parse_number(positional[k], value)) {
            fail("input " + std::to_string(k - 2) + ": '" + positional[k] + "' is not a number");
            return 2;
        }
        command_line_inputs.push_back(value);
    }

    if (library_path.empty()) {
        library_path = default_library_path();
    }
    dynamic_library library;
    if (!library.open(library_path)) {
        fail("cannot load library '" + library_path + "': " + library.error());
        return 1;
    }
    block_functions block;
    block.initialize = reinterpret_cast<tessolan_initialize_fn>(library.symbol("initialize"));
    block.update = reinterpret_cast<tessolan_update_fn>(library.symbol("update"));
    for (const auto &[name, found] : {std::pair{"initialize", block.initialize != nullptr},
                                      std::pair{"update", block.update != nullptr}}) {
        if (!found) {
            fail("library '" + library_path + "' has no export '" + name + "'");
            return 1;
        }
    }

    const block_sizing sizing = sizing_for(params);
    double result = 0.0;
    block.initialize(params, &result);

    std::vector<double> outputs;
    try {
        outputs.resize(sizing.outputs);
    } catch (const std::bad_alloc &) {
        fail("cannot allocate " + plural(sizing.outputs, "output") + " for the settings " +
             describe_settings(sizing));
        return 1;
    }

    if (positional.size() > 3) {
        const std::string problem = input_count_problem(command_line_inputs.size(), sizing);
        if (!problem.empty()) {
            fail("command line: " + problem);
            return 2;
        }
        block.update(command_line_inputs.data(), outputs.data());
        std::cout << format_number_list(outputs) << '\n';
        return std::cout.good() ? 0 : 1;
    }

    std::string line;
    std::vector<double> inputs;
    std::string bad_token;
    std::size_t line_number = 0;
    while (std::getline(std::cin, line)) {
        ++line_number;
        std::size_t bad_position = 0;
        if (!parse_number_list(line, inputs, bad_token, bad_position)) {
            fail("line " + std::to_string(line_number) + ", value " + std::to_string(bad_position) + ": '" +
                 bad_token + "' is not a number");
            return 2;
        }
        if (inputs.empty()) {
            continue;
        }
        const std::string problem = input_count_problem(inputs.size(), sizing);
        if (!problem.empty()) {
            fail("line " + std::to_string(line_number) + ": " + problem);
            return 2;
        }
        block.update(inputs.data(), outputs.data());
        std::cout << format_number_list(outputs) << '\n';
    }
    std::cout.flush();
    if (!std::cout.good()) {
        std::cerr << "tessolan-host: cannot write to standard output\n";
        return 1;
    }
    return 0;
}
