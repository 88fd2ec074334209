// SPDX-License-Identifier: MIT
// The benchmarks start every measurement with the upper halves of the
// vector registers clean, as a well-behaved caller leaves them, so that
// legacy-SSE code measured after tessolan (the plain loops, a host's loop)
// is not slowed by state that an earlier measurement left behind.
#pragma once

namespace tessolan_bench {

// vzeroupper where the processor has AVX; nothing elsewhere.
void clear_upper_vector_state();

} // namespace tessolan_bench
