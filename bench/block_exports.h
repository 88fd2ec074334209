// SPDX-License-Identifier: MIT
// The two exports of a block library loaded by file name from beside the
// running program: tessolan, the plain loops or the library that does
// nothing. Shared by the benchmark suite and the timing harness.
#pragma once

#include "block_library.h"
#include "tessolan.h"

namespace tessolan_bench {

struct block_exports {
    tessolan_initialize_fn initialize = nullptr;
    tessolan_update_fn update = nullptr;
};

// Loads file_name from the program's own directory into library and finds
// both exports; on failure prints why, prefixed by program, and returns false.
bool load_block(const char *program, const char *file_name, tessolan_tools::block_library &library,
                block_exports &exports);

// Fixes the block's settings: mode, block length and block count.
void configure(const block_exports &block, int mode, std::size_t block_length, std::size_t block_count);

} // namespace tessolan_bench
