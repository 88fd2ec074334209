// SPDX-License-Identifier: MIT
#include "image_block.h"

#include <cstring>

namespace tessolan_test {

namespace {

using native_function = void (*)(const double *, double *);
#if defined(__x86_64__)
using microsoft_function = void(__attribute__((ms_abi)) *)(const double *, double *);
#endif

// An object address as a function pointer, by its bytes.
template <class Function>
Function as_function(void *address) {
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof address);
    return function;
}

void call(image_calling_convention convention, void *function, const double *a, double *b) {
#if defined(__x86_64__)
    if (convention == image_calling_convention::microsoft_x64) {
        as_function<microsoft_function>(function)(a, b);
        return;
    }
#else
    static_cast<void>(convention);
#endif
    as_function<native_function>(function)(a, b);
}

} // namespace

bool image_block::open(const std::string &path) {
    close();
    missing_export_ = nullptr;
    if (!image_.open(path)) {
        return false;
    }
    initialize_ = image_.symbol("initialize");
    update_ = image_.symbol("update");
    if (!is_open()) {
        missing_export_ = initialize_ == nullptr ? "initialize" : "update";
        close();
        return false;
    }
    return true;
}

void image_block::close() {
    initialize_ = nullptr;
    update_ = nullptr;
    image_.close();
}

void image_block::initialize(const double *params, double *result) const {
    call(image_.calling_convention(), initialize_, params, result);
}

void image_block::update(const double *input, double *output) const {
    call(image_.calling_convention(), update_, input, output);
}

} // namespace tessolan_test
