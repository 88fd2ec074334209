// SPDX-License-Identifier: MIT
// The mappings every benchmark measures, named as the benchmarks and
// bench/ratio_table.py name them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessolan_bench {

enum mode : int { one_to_one = 0, block_fill = 1, broadcast = 2 };

struct mapping {
    int mode;
    std::size_t block_length; // 1 for one-to-one and broadcast

    // "one_to_one", "broadcast" or "block_fill/length:L".
    std::string name() const {
        if (mode == block_fill) {
            return "block_fill/length:" + std::to_string(block_length);
        }
        return mode == broadcast ? "broadcast" : "one_to_one";
    }
    // Blocks for about `elements` outputs: a whole number of blocks, never more.
    std::size_t count_for(std::size_t elements) const { return elements / block_length; }
    std::size_t inputs_for(std::size_t count) const {
        return mode == broadcast ? 1 : mode == block_fill ? count : count * block_length;
    }
};

// One-to-one, broadcast, then block fill of lengths 1, 2, 3, 4, 8 and 64.
inline std::vector<mapping> every_mapping() {
    std::vector<mapping> all = {{one_to_one, 1}, {broadcast, 1}};
    for (const std::size_t length : {1U, 2U, 3U, 4U, 8U, 64U}) {
        all.push_back({block_fill, length});
    }
    return all;
}

} // namespace tessolan_bench
