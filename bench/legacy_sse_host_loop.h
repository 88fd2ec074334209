// SPDX-License-Identifier: MIT
// A host's own floating-point loop as compilers emit it without AVX: scalar
// SSE2 instructions in their legacy (non-VEX) encoding, which run slower
// while the upper halves of the vector registers are left dirty.
#pragma once

#include <cstddef>

namespace tessolan_bench {

// output[i] = input[i] * scale + offset, one element at a time.
void legacy_sse_host_loop(const double *input, double *output, std::size_t count, double scale,
                          double offset);

} // namespace tessolan_bench
