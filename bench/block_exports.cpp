// SPDX-License-Identifier: MIT
#include "block_exports.h"

#include <cstdio>
#include <string>

namespace tessolan_bench {

// Turns a file name into two callable pointers; exports is written only once the library has
// opened, so after a false return it still holds what the caller put there.
bool load_block(const char *program, const char *file_name, tessolan_tools::block_library &library,
                block_exports &exports) {
    const std::string path = tessolan_tools::executable_directory() + file_name;
    if (!library.open(path)) {
        // A non-null missing_export picks the message about exports; otherwise load_error supplies
        // the reason.
        if (library.missing_export() != nullptr) {
            std::fprintf(stderr, "%s: '%s' does not export both initialize and update\n", program, path.c_str());
        } else {
            std::fprintf(stderr, "%s: cannot load '%s': %s\n", program, path.c_str(), library.load_error().c_str());
        }
        return false;
    }
    exports.initialize = library.initialize_export();
    exports.update = library.update_export();
    return true;
}

void configure(const block_exports &block, int mode, std::size_t block_length, std::size_t block_count) {
    // The block's interface takes its settings as doubles in this fixed order: block fill (mode 1)
    // of length 3 with 100 blocks is passed as {1.0, 3.0, 100.0}.
    const double params[3] = {static_cast<double>(mode), static_cast<double>(block_length),
                              static_cast<double>(block_count)};
    double result = 0.0;
    block.initialize(params, &result);
}

} // namespace tessolan_bench
