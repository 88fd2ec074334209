// SPDX-License-Identifier: MIT
// A straightforward implementation of the block with the same interface,
// built as its own library and loaded by file name exactly like tessolan:
// the plain loops that the benchmarks compare update with.
#include <cstddef>

#if defined(_WIN32)
#define PLAIN_BLOCK_API __declspec(dllexport)
#else
#define PLAIN_BLOCK_API __attribute__((visibility("default")))
#endif

namespace {
int mode = 0;
std::size_t block_length = 0;
std::size_t block_count = 0;
volatile float gain = 1.0F; // as a plain implementation holds it, but never folded away
} // namespace

extern "C" PLAIN_BLOCK_API void initialize(const double *params, double *result) {
    mode = static_cast<int>(params[0]);
    block_length = static_cast<std::size_t>(params[1]);
    block_count = static_cast<std::size_t>(params[2]);
    *result = 1.0;
}

extern "C" PLAIN_BLOCK_API void update(const double *input, double *output) {
    const double g = gain;
    if (mode == 1) {
        for (std::size_t i = 0; i < block_count; ++i) {
            const double v = input[i] * g;
            for (std::size_t k = 0; k < block_length; ++k) {
                output[i * block_length + k] = v;
            }
        }
    } else if (mode == 2) {
        const double v = input[0] * g;
        for (std::size_t j = 0; j < block_count * block_length; ++j) {
            output[j] = v;
        }
    } else {
        for (std::size_t j = 0; j < block_count * block_length; ++j) {
            output[j] = input[j] * g;
        }
    }
}
