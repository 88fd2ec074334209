// SPDX-License-Identifier: MIT
#include "image_block.h"

#include <cstring>

namespace tessolan_test {

namespace {

// Each convention's call in a function of its own: GCC 12 merges two calls
// through pointers that differ only in the convention of their type into
// one call by the native convention when both are in one function.
__attribute__((noinline)) void call_native(void *address, const double *a, double *b) {
    void (*function)(const double *, double *) = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof address); // an object pointer's bytes, as POSIX allows
    function(a, b);
}

#if defined(__x86_64__)
using microsoft_function = void __attribute__((ms_abi))(const double *, double *);

__attribute__((noinline)) void call_microsoft_x64(void *address, const double *a, double *b) {
    microsoft_function *function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof address);
    function(a, b);
}
#endif

void call(image_calling_convention convention, void *address, const double *a, double *b) {
#if defined(__x86_64__)
    if (convention == image_calling_convention::microsoft_x64) {
        call_microsoft_x64(address, a, b);
        return;
    }
#else
    static_cast<void>(convention);
#endif
    call_native(address, a, b);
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
