// Every kernel set this processor can run, the streaming variants included,
// against the independent model: each mapping over block lengths and sizes
// that reach every vector path and edge, with arrays against guard pages on
// either side, and overlapping layouts.
#include "guarded_array.h"
#include "kernel_choice.h"
#include "reference_model.h"
#include "tessolan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tessolan_test {
namespace {

// Inputs with a signalling NaN, -0.0 and a subnormal among ordinary values.
std::vector<double> inputs_for(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = 1.0 + static_cast<double>(i) * 0.5;
    }
    const std::uint64_t specials[] = {0x7FF0000000000009ULL, 0x8000000000000000ULL, 0x0000000000000003ULL};
    for (std::size_t i = 0; i < n && i < 3; ++i) {
        // The step of 7 spreads the specials: for 17 inputs they land at 0, 7 and 14. Where
        // positions coincide the later one wins, so 7 inputs keep only the subnormal, at 0. With
        // no inputs the loop does not run, and the remainder is never taken by zero.
        v[(i * 7) % n] = from_bits(specials[i]);
    }
    return v;
}

class kernels : public ::testing::TestWithParam<tessolan::kernel_choice> {};

TEST_P(kernels, match_the_model_over_lengths_and_sizes_against_guard_pages) {
    const tessolan::kernel_choice &set = GetParam();
    // Eight shapes of modes 0 and 2 and sixty of mode 1, each run with the guard page on either
    // side: 136 runs for a kernel set.
    std::vector<std::array<double, 3>> shapes;
    for (double count : {17.0, 31.0, 100.0, 1027.0}) {
        shapes.push_back({0, count, 1});
        shapes.push_back({2, count, 1});
    }
    for (double length : {1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 8.0, 9.0, 15.0, 63.0, 64.0, 65.0}) {
        for (double count : {1.0, 3.0, 9.0, 40.0, 301.0}) {
            shapes.push_back({1, length, count});
        }
    }
    for (const auto &params : shapes) {
        double result = 0.0;
        // update receives only the set and the two arrays, so the shape has to be set here before
        // it, and the model gets the same three parameters.
        initialize(params.data(), &result);
        const model_settings s = model_initialize(params.data());
        const model_footprint f = model_footprint_of(s);
        const std::vector<double> in_values = inputs_for(f.inputs);
        std::vector<double> expected(f.outputs);
        model_update(s, in_values.data(), expected.data());
        for (guard_side side : {guard_side::after, guard_side::before}) {
            guarded_array in(in_values, side);
            // A kernel that writes to its input faults here instead of passing unnoticed.
            in.make_read_only();
            guarded_array out(f.outputs, side);
            tessolan::update(set, in.data(), out.data());
            // Bits are compared because a NaN never equals itself and -0.0 equals 0.0, so
            // comparing doubles would reject right results and miss a lost sign.
            std::vector<std::uint64_t> want;
            for (double v : expected) {
                want.push_back(bits_of(v));
            }
            EXPECT_EQ(out.bits(), want) << set.name << " mode " << s.mode << " length " << s.block_length
                                        << " count " << s.block_count << " " << to_string(side);
            EXPECT_TRUE(out.slack_intact());
        }
    }
}

TEST_P(kernels, overlapping_arrays_give_the_ascending_one_at_a_time_result) {
    const tessolan::kernel_choice &set = GetParam();
    struct layout {
        std::array<double, 3> params;
        std::size_t input_offset;
        std::size_t output_offset;
    };
    // Offsets are in elements of one shared buffer. With input at 0 and output at 1, the first
    // write replaces the second input, so a kernel that loads several inputs ahead of its writes
    // would use old values.
    const layout layouts[] = {
        {{0, 1000, 1}, 0, 0},  {{0, 1000, 1}, 0, 1}, {{0, 1000, 1}, 0, 9}, {{0, 1000, 1}, 3, 0},
        {{1, 3, 200}, 0, 0},   {{1, 2, 300}, 0, 5},  {{1, 64, 20}, 100, 0}, {{1, 1, 500}, 0, 0},
        {{1, 1, 500}, 0, 2},   {{2, 900, 1}, 0, 0},  {{2, 900, 1}, 450, 0},
    };
    for (const layout &l : layouts) {
        double result = 0.0;
        initialize(l.params.data(), &result);
        const model_settings s = model_initialize(l.params.data());
        const model_footprint f = model_footprint_of(s);
        const std::size_t size = std::max(l.input_offset + f.inputs, l.output_offset + f.outputs);
        const std::vector<double> start = inputs_for(size);
        std::vector<double> expected = start;
        // The model works in place on its own copy at the same offsets, so the expected values
        // include inputs already overwritten by earlier outputs.
        model_update(s, expected.data() + l.input_offset, expected.data() + l.output_offset);
        guarded_array buffer(start);
        tessolan::update(set, buffer.data() + l.input_offset, buffer.data() + l.output_offset);
        std::vector<std::uint64_t> want;
        for (double v : expected) {
            want.push_back(bits_of(v));
        }
        // The whole buffer is compared, so a write to an element outside the output range is
        // caught too.
        EXPECT_EQ(buffer.bits(), want) << set.name << " mode " << s.mode << " input at " << l.input_offset
                                       << ", output at " << l.output_offset;
        EXPECT_TRUE(buffer.slack_intact());
    }
}

// The set's name becomes part of the test's name, so it must be unique among the choices and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(every_set, kernels, ::testing::ValuesIn(tessolan::kernel_choices()),
                         [](const auto &test_info) { return test_info.param.name; });

} // namespace
} // namespace tessolan_test
