// SPDX-License-Identifier: MIT
// The block's two exports in a mapped Mach-O or PE file, called as the
// file's own platform calls them: x64 Windows code through the Microsoft
// convention, everything else through this process's own.
#pragma once

#include "loaded_image.h"

#include <string>

namespace tessolan_test {

class image_block {
public:
    // Maps the file and finds initialize and update. On failure nothing
    // stays mapped, and either missing_export() names the first export it
    // lacks or, when the file did not map, load_error() says why.
    bool open(const std::string &path);
    void close();
    bool is_open() const { return initialize_ != nullptr && update_ != nullptr; }

    void initialize(const double *params, double *result) const;
    void update(const double *input, double *output) const;

    const std::string &load_error() const { return image_.error(); }
    const char *missing_export() const { return missing_export_; }
    // The mapping, for the loader's own tests.
    const loaded_image &image() const { return image_; }

private:
    loaded_image image_;
    void *initialize_ = nullptr;
    void *update_ = nullptr;
    const char *missing_export_ = nullptr;
};

} // namespace tessolan_test
