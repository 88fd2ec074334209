// SPDX-License-Identifier: MIT
// Built without AVX and without vectorisation (see bench/CMakeLists.txt), so
// that the loop is scalar legacy SSE2 whatever the rest of the build uses.
#include "legacy_sse_host_loop.h"

namespace tessolan_bench {

void legacy_sse_host_loop(const double *input, double *output, std::size_t count, double scale,
                          double offset) {
    for (std::size_t i = 0; i < count; ++i) {
        output[i] = input[i] * scale + offset;
    }
}

} // namespace tessolan_bench
