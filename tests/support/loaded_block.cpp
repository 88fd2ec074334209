// SPDX-License-Identifier: MIT
#include "support/loaded_block.h"

#include "dynamic_library.h"

#include <cstdlib>

namespace tessolan_test {

#if defined(TESSOLAN_TEST_IMAGE_LOADER)

// Forwards each call to one of two loaders, chosen in open() by the file's format: the image
// loader for a recognised image, the system's loader for the rest. The choice stays in
// through_image_, which later calls consult, so open() must come before initialize() and update().
// Builds without the image loader forward straight to the system's loader.
bool loaded_block::open(const std::string &path) {
    close();
    through_image_ = image_format_of(path) != image_format::other;
    if (!through_image_) {
        return library_.open(path);
    }
    image_path_ = path;
    return image_.open(path);
}

// Closes both loaders whichever was used, and leaves through_image_ as it was, so is_open() and
// error() keep asking the loader last chosen.
void loaded_block::close() {
    library_.close();
    image_.close();
}

bool loaded_block::is_open() const { return through_image_ ? image_.is_open() : library_.is_open(); }

void loaded_block::initialize(const double *params, double *result) const {
    if (through_image_) {
        image_.initialize(params, result);
    } else {
        library_.initialize(params, result);
    }
}

void loaded_block::update(const double *input, double *output) const {
    if (through_image_) {
        image_.update(input, output);
    } else {
        library_.update(input, output);
    }
}

std::string loaded_block::error() const {
    if (!through_image_) {
        return library_.error();
    }
    // A missing export is reported first; otherwise the message carries the loader's own load
    // error.
    if (image_.missing_export() != nullptr) {
        return image_path_ + " has no export '" + image_.missing_export() + "'";
    }
    return "cannot load " + image_path_ + ": " + image_.load_error();
}

bool is_loaded(const std::string &path) {
    return image_format_of(path) != image_format::other ? file_is_mapped(path) : tessolan_tools::is_loaded(path);
}

#else

bool loaded_block::open(const std::string &path) { return library_.open(path); }
void loaded_block::close() { library_.close(); }
bool loaded_block::is_open() const { return library_.is_open(); }
void loaded_block::initialize(const double *params, double *result) const { library_.initialize(params, result); }
void loaded_block::update(const double *input, double *output) const { library_.update(input, output); }
std::string loaded_block::error() const { return library_.error(); }
bool is_loaded(const std::string &path) { return tessolan_tools::is_loaded(path); }

#endif

std::string built_library_path() {
    // A variable set to an empty string counts as unset and falls through to the default file.
    if (const char *named = std::getenv("TESSOLAN_TEST_LIBRARY"); named != nullptr && named[0] != '\0') {
        return named;
    }
    return tessolan_tools::executable_directory() + tessolan_tools::default_library_file_name();
}

} // namespace tessolan_test
