// SPDX-License-Identifier: MIT
// Input and output arrays that overlap, as offsets into one buffer: the
// result must be that of the ascending, one-element-at-a-time definitions.
// The block's suite runs each through the exported update, the kernel
// tests through every kernel set.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>

namespace tessolan_test {

struct overlap_layout {
    const char *name;
    std::array<double, 3> params; // mode, block_length, block_count
    std::size_t input_offset;
    std::size_t output_offset;
};

inline void PrintTo(const overlap_layout &layout, std::ostream *os) { *os << layout.name; }

inline constexpr overlap_layout overlap_layouts[] = {
    {"one_to_one_in_place", {0, 40, 1}, 0, 0},
    {"one_to_one_output_one_ahead", {0, 40, 1}, 0, 1},
    {"one_to_one_output_three_ahead", {0, 40, 1}, 0, 3},
    {"one_to_one_output_one_behind", {0, 40, 1}, 1, 0},
    {"one_to_one_output_five_behind", {0, 40, 1}, 5, 0},
    {"one_to_one_long_in_place", {0, 1000, 1}, 0, 0},
    {"one_to_one_long_output_one_ahead", {0, 1000, 1}, 0, 1},
    {"one_to_one_long_output_nine_ahead", {0, 1000, 1}, 0, 9},
    {"one_to_one_long_output_three_behind", {0, 1000, 1}, 3, 0},
    {"block_fill_in_place", {1, 3, 8}, 0, 0},
    {"block_fill_output_two_ahead", {1, 3, 8}, 0, 2},
    {"block_fill_output_behind", {1, 4, 8}, 6, 0},
    {"block_fill_length_one_in_place", {1, 1, 9}, 0, 0},
    {"block_fill_long_blocks_output_ahead", {1, 50, 4}, 0, 7},
    {"block_fill_many_in_place", {1, 3, 200}, 0, 0},
    {"block_fill_length_two_output_five_ahead", {1, 2, 300}, 0, 5},
    {"block_fill_length_64_input_inside_output", {1, 64, 20}, 100, 0},
    {"block_fill_length_one_long_in_place", {1, 1, 500}, 0, 0},
    {"block_fill_length_one_long_output_two_ahead", {1, 1, 500}, 0, 2},
    {"broadcast_in_place", {2, 30, 1}, 0, 0},
    {"broadcast_input_inside_output", {2, 30, 1}, 10, 0},
    {"broadcast_long_in_place", {2, 900, 1}, 0, 0},
    {"broadcast_long_input_inside_output", {2, 900, 1}, 450, 0},
    // Few enough elements to be mapped inline (one-to-one by a set's own
    // few-element writer), in place, shifted up and shifted down.
    {"one_to_one_few_in_place", {0, 13, 1}, 0, 0},
    {"one_to_one_few_output_one_ahead", {0, 13, 1}, 0, 1},
    {"one_to_one_few_output_five_ahead", {0, 16, 1}, 0, 5},
    {"one_to_one_few_output_two_behind", {0, 11, 1}, 2, 0},
    // ... with every set's compiled-in writer: shifted up by one, and onto
    // the last input, the farthest shift that still overwrites an input.
    {"one_to_one_six_output_one_ahead", {0, 6, 1}, 0, 1},
    {"one_to_one_seven_output_on_last_input", {0, 7, 1}, 0, 6},
    {"block_fill_few_in_place", {1, 3, 4}, 0, 0},
    {"block_fill_few_length_two_in_place", {1, 2, 5}, 0, 0},
    {"block_fill_few_length_two_seven_blocks_in_place", {1, 2, 7}, 0, 0},
    {"block_fill_few_input_past_block_count", {1, 3, 5}, 7, 0},
    // Inputs past the first block_count outputs, but inside the output.
    {"block_fill_input_past_block_count", {1, 4, 8}, 10, 0},
    {"block_fill_length_four_input_past_block_count", {1, 4, 64}, 100, 0},
    {"block_fill_long_blocks_input_past_block_count", {1, 8, 40}, 100, 0},
    {"block_fill_long_blocks_input_just_past_block_count", {1, 8, 40}, 41, 0},
    {"block_fill_length_two_input_past_block_count", {1, 2, 100}, 150, 0},
    // ... where a block overwrites inputs that a kernel reading several
    // inputs ahead would already have read.
    {"block_fill_length_three_input_overwritten_ahead", {1, 3, 100}, 120, 0},
    {"block_fill_length_three_input_overwritten_ahead_odd", {1, 3, 100}, 121, 0},
    // Lengths that the period strategies write, the input just past the
    // outputs that would overwrite it first.
    {"block_fill_length_five_input_just_past_block_count", {1, 5, 40}, 41, 0},
    {"block_fill_length_seven_input_just_past_block_count", {1, 7, 30}, 31, 0},
    {"block_fill_length_16_input_just_past_block_count", {1, 16, 20}, 21, 0},
    {"block_fill_length_24_input_just_past_block_count", {1, 24, 20}, 21, 0},
};

} // namespace tessolan_test
