// SPDX-License-Identifier: MIT
// Prints the bits of the fixed table of calls (block_cases.h) for one
// library file, loaded as the tests load it: by the system's loader, or on
// Linux a macOS or Windows file by the image loader.
// usage: tessolan_print_block_cases LIBRARY
#include "block_cases.h"
#include "loaded_block.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argc > 0 ? argv[0] : "tessolan_print_block_cases");
        return 2;
    }
    tessolan_test::loaded_block block;
    if (!block.open(argv[1])) {
        std::fprintf(stderr, "%s\n", block.error().c_str());
        return 1;
    }
    const std::string text = tessolan_test::block_case_outputs(block);
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); // the same bytes as elsewhere: no carriage returns
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
