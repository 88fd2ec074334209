// SPDX-License-Identifier: MIT
// The block library loaded by file name, as a host loads it, and the file
// the tests load. A Linux or Windows library goes through the system's own
// loader (tools/block_library.h, as the reference host does); in a Linux
// build for a processor that macOS or Windows also run on, a macOS or
// Windows build of the block goes through the tests' image loader
// (tests/image_loader, which defines TESSOLAN_TEST_IMAGE_LOADER), so that
// the same suites run the machine code of those files too.
#pragma once

#include "block_library.h"

#if defined(TESSOLAN_TEST_IMAGE_LOADER)
#include "image_block.h"
#endif

#include <string>

namespace tessolan_test {

class loaded_block {
public:
    loaded_block() = default;
    explicit loaded_block(const std::string &path) { open(path); }

    // Loads the file and finds initialize and update; on failure error()
    // says why, naming the file.
    bool open(const std::string &path);
    void close();
    bool is_open() const;

    void initialize(const double *params, double *result) const;
    void update(const double *input, double *output) const;

    std::string error() const;

private:
    tessolan_tools::block_library library_;
#if defined(TESSOLAN_TEST_IMAGE_LOADER)
    image_block image_;
    bool through_image_ = false;
    std::string image_path_;
#endif
};

// The library file the tests load: the one TESSOLAN_TEST_LIBRARY names,
// else the one built beside the test program.
std::string built_library_path();

// True when a library with this file name is currently loaded in the
// process, by either loader (never loads it).
bool is_loaded(const std::string &path);

} // namespace tessolan_test
