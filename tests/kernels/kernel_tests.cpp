// SPDX-License-Identifier: MIT
// Every kernel set this processor can run, the streaming variants included,
// against the independent model: each mapping over block lengths and sizes
// that reach every vector path and edge, with input and output placed
// independently against guard pages so that every head, body and tail meets
// a guard, and overlapping layouts. Also: update itself chooses the widest
// set the processor runs.
#include "support/block_internals.h"
#include "support/guarded_array.h"
#include "overlap_layouts.h"
#include "support/reference_model.h"
#include "bit_exact_doubles.h"
#include "value_bits.h"
#include "tessolan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace tessolan_test {
namespace {

constexpr std::uint64_t untouched_bits = 0x5A5A5A5A5A5A5A5AULL;

// Ordinary values with the bit-exact doubles spread from the first element
// to the last (where there are fewer elements than doubles, the earlier
// ones), so that signalling NaNs start and end the inputs and others lie
// between: a head, a body or a tail that skips the gain shows.
std::vector<double> inputs_for(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = 1.0 + static_cast<double>(i) * 0.5;
    }
    if (n == 0) {
        return v;
    }
    constexpr std::size_t last = std::size(bit_exact_doubles) - 1;
    for (std::size_t k = last + 1; k-- > 0;) {
        v[k * (n - 1) / last] = from_bits(bit_exact_doubles[k].in);
    }
    return v;
}

std::string describe(const kernel_choice &set, const model_settings &s) {
    return std::string(name_of(set)) + ", mode " + std::to_string(s.mode) + ", length " +
           std::to_string(s.block_length) + ", count " + std::to_string(s.block_count);
}

// The block configured with params, and what the model says update then
// does: the settings, the footprint, the inputs it is given and the bits
// of the outputs it must write.
struct modelled_call {
    model_settings settings;
    model_footprint footprint;
    std::vector<double> inputs;
    std::vector<std::uint64_t> outputs;
};

modelled_call configure_and_model(const std::array<double, 3> &params) {
    double result = 0.0;
    initialize(params.data(), &result);
    modelled_call call{model_initialize(params.data()), {}, {}, {}};
    call.footprint = model_footprint_of(call.settings);
    call.inputs = inputs_for(call.footprint.inputs);
    std::vector<double> expected(call.footprint.outputs);
    model_update(call.settings, call.inputs.data(), expected.data());
    call.outputs = bits_of(expected);
    return call;
}

// Whether a guarded array holds exactly these bits and nothing around it
// was written; on failure, the first element that differs.
::testing::AssertionResult holds(const guarded_array &array, const std::vector<std::uint64_t> &want) {
    const std::vector<std::uint64_t> got = array.bits();
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << got.size() << " elements, not " << want.size();
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (got[i] != want[i]) {
            std::ostringstream text;
            text << "element " << i << " of " << want.size() << " is 0x" << std::hex << got[i] << ", not 0x"
                 << want[i];
            return ::testing::AssertionFailure() << text.str();
        }
    }
    if (!array.slack_intact()) {
        return ::testing::AssertionFailure() << "written outside its " << want.size() << " elements";
    }
    return ::testing::AssertionSuccess();
}

// update with the set, the input read-only and the output filled with
// untouched_bits, each placed against its guard as where says, gives the
// model's outputs.
::testing::AssertionResult runs_as_modelled(const kernel_choice &set, const modelled_call &call,
                                            const placement_pair &where) {
    guarded_array in(call.inputs, where.input);
    in.make_read_only();
    guarded_array out(call.footprint.outputs, where.output);
    out.fill_bits(untouched_bits);
    update_with_choice(set, in.data(), out.data());
    return holds(out, call.outputs) << " (" << describe(set, call.settings) << ", " << to_string(where) << ")";
}

// Whole-element placements, then those below one element where the
// processor allows them: a kernel that takes every address for 8-byte
// aligned fails there.
const std::vector<placement_pair> &every_placement_pair() {
    static const std::vector<placement_pair> pairs = [] {
        std::vector<placement_pair> result = placement_pairs();
        result.insert(result.end(), misaligned_placement_pairs().begin(), misaligned_placement_pairs().end());
        return result;
    }();
    return pairs;
}

class kernels : public ::testing::TestWithParam<kernel_choice> {};

TEST_P(kernels, match_the_model_over_lengths_and_sizes_against_guard_pages) {
    const kernel_choice &set = GetParam();
    std::vector<std::array<double, 3>> shapes;
    for (double count : {17.0, 31.0, 100.0, 1027.0}) {
        shapes.push_back({0, count, 1});
        shapes.push_back({2, count, 1});
    }
    // Every writer the plan chooses for a few elements, a set's own included.
    const std::vector<std::array<double, 3>> few = plan_writer_shapes();
    shapes.insert(shapes.end(), few.begin(), few.end());
    shapes.push_back({3, 33, 1});
    shapes.push_back({-2147483648.0, 1, 45});
    for (double length : {1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 8.0, 9.0, 15.0, 16.0, 17.0, 63.0, 64.0, 65.0}) {
        for (double count : {1.0, 3.0, 9.0, 40.0, 301.0}) {
            shapes.push_back({1, length, count});
        }
    }
    for (const auto &params : shapes) {
        const modelled_call call = configure_and_model(params);
        for (const placement_pair &where : every_placement_pair()) {
            EXPECT_TRUE(runs_as_modelled(set, call, where));
        }
    }
}

// Block fill of every length from 1 to 70 (each side of every register
// width, and every period a set unrolls), with fewer blocks than a register,
// one group and one more, and enough for whole groups between the edges,
// ending one block past a group and one short of one; the output at every
// position within a cache line, against either guard.
TEST_P(kernels, block_fill_of_every_length_to_70_matches_the_model_against_guard_pages) {
    const kernel_choice &set = GetParam();
    std::vector<placement_pair> pairs;
    for (guard_side output_side : {guard_side::after, guard_side::before}) {
        for (std::size_t gap = 0; gap < 8; ++gap) {
            pairs.push_back({{guard_side::after, 0}, {output_side, gap}});
        }
    }
    pairs.push_back({{guard_side::before, 0}, {guard_side::after, 0}});
    pairs.push_back({{guard_side::before, 0}, {guard_side::after, 5}});
    for (double length = 1; length <= 70; ++length) {
        for (double count : {3.0, 9.0, 41.0, 47.0}) {
            const modelled_call call = configure_and_model({1, length, count});
            for (const placement_pair &where : pairs) {
                ASSERT_TRUE(runs_as_modelled(set, call, where));
            }
        }
    }
}

TEST_P(kernels, overlapping_arrays_give_the_ascending_one_at_a_time_result) {
    const kernel_choice &set = GetParam();
    std::vector<std::size_t> bytes_below_one_element{0};
    bytes_below_one_element.insert(bytes_below_one_element.end(), byte_offsets().begin(), byte_offsets().end());
    for (const overlap_layout &l : overlap_layouts) {
        const modelled_call call = configure_and_model(l.params);
        const model_footprint &f = call.footprint;
        const std::size_t size = std::max(l.input_offset + f.inputs, l.output_offset + f.outputs);
        const std::vector<double> start = inputs_for(size);
        std::vector<double> expected = start;
        model_update(call.settings, expected.data() + l.input_offset, expected.data() + l.output_offset);
        const std::vector<std::uint64_t> want = bits_of(expected);
        for (guard_side side : {guard_side::after, guard_side::before}) {
            for (std::size_t gap = 0; gap < 8; ++gap) {
                for (std::size_t bytes : bytes_below_one_element) {
                    const placement where{side, gap, bytes};
                    guarded_array buffer(start, where);
                    update_with_choice(set, buffer.data() + l.input_offset, buffer.data() + l.output_offset);
                    EXPECT_TRUE(holds(buffer, want))
                        << describe(set, call.settings) << ", " << l.name << ", " << to_string(where);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(every_set, kernels, ::testing::ValuesIn(every_kernel_choice()),
                         [](const auto &test_info) { return std::string(name_of(test_info.param)); });

TEST(kernel_choice, update_uses_the_widest_set_this_processor_runs) {
    EXPECT_STREQ(chosen_kernel_set_name(), expected_kernel_set_name());
}

} // namespace
} // namespace tessolan_test
