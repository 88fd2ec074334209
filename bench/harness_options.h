// SPDX-License-Identifier: MIT
// The command line the timing harnesses share: how long to time each case
// and which output sizes to time.
#pragma once

#include <cstddef>
#include <vector>

namespace tessolan_bench {

struct harness_options {
    double min_time;                // seconds per case, over all batches
    std::vector<std::size_t> sizes; // element counts
};

// Reads --min-time SECONDS and --sizes N[,N...] (each at least smallest_size)
// over the defaults in chosen; prints the usage and exits 0 on --help. On an
// error says which argument is wrong and why, and returns false.
bool parse_harness_options(const char *program, int argc, char **argv, std::size_t smallest_size,
                           harness_options &chosen);

} // namespace tessolan_bench
