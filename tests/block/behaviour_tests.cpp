// SPDX-License-Identifier: MIT
// The block as a host sees it: loaded by file name, driven through its two
// exports, with every host array against guard pages so that any access
// outside the elements the contract allows crashes the test, and input and
// output placed independently so that every edge of a call meets a guard.
#include "support/guarded_array.h"
#include "loaded_block.h"
#include "overlap_layouts.h"
#include "support/reference_model.h"
#include "bit_exact_doubles.h"
#include "value_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace tessolan_test {
namespace {

// Loads the built library as a host would, sets it up through initialize and compares what update
// writes, bit for bit, with expected values. initialize_guarded sets the mapping, then
// update_guarded runs it on arrays of exact size and returns the output bits. The settings live in
// the loaded library, so what update does depends on the last initialize of the same block.
// Expected values come from a table of calls, from pairs of bit patterns or, for overlapping
// arrays, from a reference model run on a copy of the buffer.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// 1.0 as bits: the exponent field holds the bias, 1023, and sign and fraction are zero.
constexpr std::uint64_t one_bits = 0x3FF0000000000000ULL;
// Put into cells before a call, so that a cell the library failed to write still holds this
// pattern and fails the comparison with the expected bits.
constexpr std::uint64_t untouched_bits = 0x5A5A5A5A5A5A5A5AULL;

std::vector<double> repeat(double value, std::size_t n) { return std::vector<double>(n, value); }

// Counts from 1, so iota(3) is 1, 2, 3. No two elements are equal, so a value written to the wrong
// place shows, and none is zero.
std::vector<double> iota(std::size_t n) {
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
        values.push_back(static_cast<double>(i + 1));
    }
    return values;
}

// One initialize with the parameters held in a read-only array of exactly
// three elements, checking the result cell and everything around both.
void initialize_guarded(const loaded_block &block, const std::array<double, 3> &params, placement side = {}) {
    guarded_array p(std::vector<double>(params.begin(), params.end()), side);
    // A write to the parameters now faults instead of passing unnoticed.
    p.make_read_only();
    guarded_array result(1, side);
    // The cell starts with a value other than 1.0, so the check below passes only if initialize
    // wrote it.
    result.set_bits(0, untouched_bits);
    block.initialize(p.data(), result.data());
    EXPECT_EQ(result.bits()[0], one_bits) << "result cell";
    EXPECT_TRUE(p.slack_intact()) << "around the parameters";
    EXPECT_TRUE(result.slack_intact()) << "around the result cell";
}

// One update with a read-only input array of exactly the elements it may
// read and an output array of exactly the elements it may write.
std::vector<std::uint64_t> update_guarded(const loaded_block &block, const std::vector<double> &inputs,
                                          std::size_t outputs, placement_pair where = {}) {
    // The sizes are the test's claim about what update may touch. An empty input or a count of
    // zero gives an array without elements, where no access is allowed.
    guarded_array in(inputs, where.input);
    in.make_read_only();
    guarded_array out(outputs, where.output);
    out.fill_bits(untouched_bits);
    block.update(in.data(), out.data());
    EXPECT_TRUE(in.slack_intact()) << "around the inputs";
    EXPECT_TRUE(out.slack_intact()) << "around the outputs";
    // Bits rather than doubles, because as doubles a NaN differs from itself and -0.0 equals 0.0.
    return out.bits();
}

// Gives each test a block opened just for it. A failed ASSERT in SetUp makes GoogleTest skip the
// test body but still run TearDown, so close is also called on a block that did not open.
class fresh_block : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(block.open(built_library_path())) << block.error(); }
    void TearDown() override { block.close(); }
    loaded_block block;
};

// ---------------------------------------------------------------------------
// Mappings, parameter conversion and the element-count rules.

struct call_case {
    const char *name;
    std::array<double, 3> params; // mode, block_length, block_count
    // The lengths of both lists matter as much as their values: they size the guarded arrays and
    // are compared with the model's footprint. Two empty lists state that update must touch
    // nothing.
    std::vector<double> inputs;   // exactly the inputs update may read
    std::vector<double> expected; // exactly the outputs update writes
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages in place
// of the raw bytes of the struct.
void PrintTo(const call_case &c, std::ostream *os) { *os << c.name; }

// The element count is block_length times block_count, taken without wrapping. {1, 3, 2} is block
// fill with length 3 and count 2: two inputs, six outputs. {2, -2, -3} has the product 6 and so
// broadcasts to six outputs, while block fill with the same counts writes nothing because it needs
// both to be positive. The one-to-one cases of 16 and 17 elements lie on either side of
// inline_elements, so both the inline writers and the kernels are reached.
std::vector<call_case> call_cases() {
    // What a wrapping 32-bit product would give in the cases below: 65537 * 65537 is 4295098369,
    // which wraps to 131073; -1e9 * 3 wraps to 1294967296; -2147483648 * 2 wraps to 0. With the
    // true product these lie outside the range, so the expected lists are empty and a wrapped
    // count would run off the arrays.
    return {
        // The three mappings.
        {"block_fill", {1, 3, 2}, {10, 20}, {10, 10, 10, 20, 20, 20}},
        {"block_fill_length_one", {1, 1, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"block_fill_single_block", {1, 5, 1}, {7}, repeat(7, 5)},
        {"broadcast_reads_only_input_0", {2, 3, 2}, {10}, repeat(10, 6)},
        {"one_to_one_mode_0", {0, 3, 2}, iota(6), iota(6)},
        {"one_to_one_mode_5", {5, 3, 2}, iota(6), iota(6)},
        {"one_to_one_mode_minus_1", {-1, 3, 2}, iota(6), iota(6)},
        {"one_to_one_long", {0, 1000, 3}, iota(3000), iota(3000)},
        // Every mode but 1 and 2 is one-to-one, for more elements than are
        // mapped inline too.
        {"one_to_one_mode_3", {3, 4, 4}, iota(16), iota(16)},
        {"one_to_one_mode_3_long", {3, 20, 2}, iota(40), iota(40)},
        {"one_to_one_mode_minus_1_seventeen", {-1, 17, 1}, iota(17), iota(17)},
        {"one_to_one_lowest_mode_long", {-2147483648.0, 64, 3}, iota(192), iota(192)},
        {"one_to_one_nan_mode_long", {nan, 5, 7}, iota(35), iota(35)},
        // Parameters are truncated toward zero.
        {"fractions_truncate", {1.9, 2.7, 3.2}, {1, 2, 3}, {1, 1, 2, 2, 3, 3}},
        {"mode_minus_1_5_is_one_to_one", {-1.5, 2, 2}, iota(4), iota(4)},
        {"mode_0_99_is_one_to_one", {0.99, 2, 1}, {5, 6}, {5, 6}},
        {"mode_2_99_is_broadcast", {2.99, 2, 2}, {5}, repeat(5, 4)},
        {"length_minus_0_5_is_zero", {2, -0.5, 3}, {}, {}},
        // NaN, infinite and out-of-range parameters become the lowest integer.
        {"nan_mode_is_one_to_one", {nan, 2, 1}, {5, 6}, {5, 6}},
        {"infinite_mode_is_one_to_one", {inf, 1, 2}, {5, 6}, {5, 6}},
        {"mode_above_range_is_one_to_one", {4294967297.0, 1, 2}, {5, 6}, {5, 6}},
        {"length_1e12_broadcast", {2, 1e12, 2}, {}, {}},
        {"length_1e12_block_fill", {1, 1e12, 2}, {}, {}},
        {"length_1e12_one_to_one", {0, 1e12, 2}, {}, {}},
        {"nan_length", {0, nan, 1}, {}, {}},
        {"infinite_count", {2, 1, inf}, {}, {}},
        {"minus_infinite_count", {1, 1, -inf}, {}, {}},
        // Zero and negative counts.
        {"block_fill_length_0", {1, 0, 3}, {}, {}},
        {"block_fill_count_0", {1, 3, 0}, {}, {}},
        {"one_to_one_count_0", {0, 3, 0}, {}, {}},
        {"broadcast_negative_counts", {2, -2, -3}, {9}, repeat(9, 6)},
        {"one_to_one_negative_counts", {0, -2, -3}, iota(6), iota(6)},
        {"block_fill_negative_counts", {1, -2, -3}, {}, {}},
        {"broadcast_one_negative_count", {2, -2, 3}, {}, {}},
        // Products outside 1 .. 2^31-1 write nothing, even where a wrapping
        // 32-bit product would be a small or large positive count.
        {"lowest_length_times_2_broadcast", {2, -2147483648.0, 2}, {}, {}},
        {"lowest_length_times_2_block_fill", {1, -2147483648.0, 2}, {}, {}},
        {"lowest_length_times_2_one_to_one", {0, -2147483648.0, 2}, {}, {}},
        {"wraps_positive_broadcast", {2, -1e9, 3}, {}, {}},
        {"wraps_positive_one_to_one", {0, -1e9, 3}, {}, {}},
        {"wraps_to_small_broadcast", {2, 65537, 65537}, {}, {}},
        {"wraps_to_small_one_to_one", {0, 65537, 65537}, {}, {}},
        {"wraps_to_small_block_fill", {1, 65537, 65537}, {}, {}},
        {"block_fill_product_2_pow_31", {1, 1073741824, 2}, {}, {}},
        {"block_fill_product_3e9", {1, 1e9, 3}, {}, {}},
        {"broadcast_product_2_pow_31", {2, -1, -2147483648.0}, {}, {}},
        {"one_to_one_largest_times_2", {0, 2147483647, 2}, {}, {}},
    };
}

// Carries no state: the test loads a block itself, so the settings of one case cannot reach the
// next.
class mapping : public ::testing::TestWithParam<call_case> {};

TEST_P(mapping, writes_exactly_the_stated_outputs) {
    const call_case &c = GetParam();
    loaded_block block;
    ASSERT_TRUE(block.open(built_library_path())) << block.error();
    // Initialize runs again for every placement, since the parameters and the result cell move
    // with the input's placement too.
    for (const placement_pair &where : placement_pairs()) {
        // Adds the placement to any failure reported inside the two helpers, which do not know the
        // case they run for.
        SCOPED_TRACE(to_string(where));
        initialize_guarded(block, c.params, where.input);
        // The output array has exactly as many elements as the case expects. For
        // fractions_truncate, {1.9, 2.7, 3.2} becomes 1, 2, 3: three inputs and six outputs, so a
        // rounded length of 3 would already write beyond the sixth.
        EXPECT_EQ(update_guarded(block, c.inputs, c.expected.size(), where), bits_of(c.expected));
        // Settings and inputs unchanged: a second call writes the same.
        EXPECT_EQ(update_guarded(block, c.inputs, c.expected.size(), where), bits_of(c.expected));
    }
    // The model agrees on what is read and written.
    const model_footprint f = model_footprint_of(model_initialize(c.params.data()));
    // Ties the table to the model: the overlap tests size their buffers from the same footprint,
    // so a disagreement here would put those in doubt as well.
    EXPECT_EQ(f.inputs, c.inputs.size());
    EXPECT_EQ(f.outputs, c.expected.size());
}

// GoogleTest needs the names to be unique within the suite and made of letters, digits and
// underscores, so the name of a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(cases, mapping, ::testing::ValuesIn(call_cases()),
                         [](const auto &test_info) { return std::string(test_info.param.name); });

// ---------------------------------------------------------------------------
// The result cell and re-initialisation.

TEST_F(fresh_block, result_cell_gets_one_whatever_it_held_and_whatever_the_parameters) {
    // The second and third sets hold NaN, an infinity and a value far outside the 32-bit range,
    // and the last asks for no elements. The result must be 1.0 even for parameters with which
    // update would write nothing.
    const std::array<double, 3> parameter_sets[] = {{1, 3, 2}, {nan, nan, nan}, {-inf, 1e300, -0.0}, {0, 0, 0}};
    // Different earlier contents, a NaN and a negative value among them, show a result that is
    // derived from the old cell instead of simply stored.
    const std::uint64_t previous[] = {0, 0x7FF8000000000000ULL, 0xBFF0000000000000ULL, untouched_bits};
    for (const auto &params : parameter_sets) {
        for (std::uint64_t before : previous) {
            for (guard_side side : {guard_side::after, guard_side::before}) {
                guarded_array p(std::vector<double>(params.begin(), params.end()), side);
                p.make_read_only();
                guarded_array result(1, side);
                result.set_bits(0, before);
                block.initialize(p.data(), result.data());
                EXPECT_EQ(result.bits()[0], one_bits);
                EXPECT_TRUE(result.slack_intact());
            }
        }
    }
}

TEST_F(fresh_block, parameters_beyond_the_third_change_nothing) {
    // The three extra values would make a different call if they were taken for settings:
    // broadcast, a length of 99 and a NaN count. The expected six outputs follow from 1, 3, 2
    // alone.
    guarded_array p(std::vector<double>{1, 3, 2, 2, 99, nan});
    p.make_read_only();
    double result = 0;
    block.initialize(p.data(), &result);
    EXPECT_EQ(update_guarded(block, {10, 20}, 6), bits_of({10, 10, 10, 20, 20, 20}));
}

// Each step changes the mode, the length or the count in a way that a leftover value would reveal.
// After {1, 3, 2}, the call {0, 2, 1} must write two elements; with the old length of 3 it would
// write a third, beyond the array.
TEST_F(fresh_block, each_initialize_replaces_all_three_settings) {
    initialize_guarded(block, {1, 3, 2});
    EXPECT_EQ(update_guarded(block, {10, 20}, 6), bits_of({10, 10, 10, 20, 20, 20}));
    initialize_guarded(block, {0, 2, 1});
    EXPECT_EQ(update_guarded(block, {7, 8}, 2), bits_of({7, 8}));
    initialize_guarded(block, {2, 4, 1});
    EXPECT_EQ(update_guarded(block, {5}, 4), bits_of(repeat(5, 4)));
    // The NaN length becomes the lowest integer, so the product with 1 is negative and nothing may
    // be read or written, although the step before wrote four elements.
    initialize_guarded(block, {2, nan, 1});
    EXPECT_EQ(update_guarded(block, {}, 0), std::vector<std::uint64_t>{});
}

// ---------------------------------------------------------------------------
// Special values keep their bits through the product by the gain; a
// signalling NaN comes out quiet.

TEST_F(fresh_block, special_values_keep_their_bits_and_signalling_nans_come_out_quiet) {
    const std::size_t n = std::size(bit_exact_doubles);
    guarded_array in(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Set as bits, because handling a signalling NaN as a double can quiet it on some
        // platforms before the library ever sees it.
        in.set_bits(i, bit_exact_doubles[i].in);
    }
    in.make_read_only();

    // One-to-one: the whole list at once.
    initialize_guarded(block, {0, static_cast<double>(n), 1});
    // The length is n and the count 1, so the product, and with it the number of outputs, is n.
    guarded_array out(n);
    block.update(in.data(), out.data());
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(out.bits()[i], bit_exact_doubles[i].out) << "one-to-one " << bit_exact_doubles[i].name;
    }

    // Block fill: each value three times.
    initialize_guarded(block, {1, 3, static_cast<double>(n)});
    guarded_array filled(3 * n);
    block.update(in.data(), filled.data());
    for (std::size_t i = 0; i < 3 * n; ++i) {
        // Output i comes from input i / 3: outputs 0 to 2 from input 0, outputs 3 to 5 from input
        // 1.
        EXPECT_EQ(filled.bits()[i], bit_exact_doubles[i / 3].out) << "block fill " << bit_exact_doubles[i / 3].name;
    }

    // Broadcast: each value on its own, over 37 outputs.
    initialize_guarded(block, {2, 37, 1});
    // Broadcast reads input 0 alone, so each value needs a call of its own, while one initialize
    // serves them all. 37 outputs are more than inline_elements, so the call goes past the inline
    // writers, and 37 is odd: with four lanes, a fill_run over all of them does two rounds of 16,
    // one register of 4 and one element at the edge.
    for (std::size_t i = 0; i < n; ++i) {
        guarded_array one(1);
        one.set_bits(0, bit_exact_doubles[i].in);
        one.make_read_only();
        guarded_array spread(37);
        block.update(one.data(), spread.data());
        EXPECT_EQ(spread.bits(), std::vector<std::uint64_t>(37, bit_exact_doubles[i].out))
            << "broadcast " << bit_exact_doubles[i].name;
    }
}

// ---------------------------------------------------------------------------
// Overlapping input and output arrays: the result is that of the ascending,
// one-element-at-a-time algorithm.

class overlap : public ::testing::TestWithParam<overlap_layout> {};

TEST_P(overlap, matches_one_element_at_a_time_in_ascending_order) {
    // Input and output are two ranges of one buffer, given by their offsets. The model works on a
    // copy of it with the same offsets, and the library must leave the same bits.
    const overlap_layout &c = GetParam();
    const model_settings s = model_initialize(c.params.data());
    const model_footprint f = model_footprint_of(s);
    // The buffer ends where the farther of the two ranges ends. With 2 inputs at offset 0 and 6
    // outputs at offset 1, that is max(2, 7) = 7 elements. A layout must cover at least one
    // element, since the first and the last are set below.
    const std::size_t size = std::max(c.input_offset + f.inputs, c.output_offset + f.outputs);

    std::vector<double> start(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Consecutive values tell the elements apart, so the result shows which input each output
        // was taken from, and whether it was read before or after being overwritten.
        start[i] = 100.0 + static_cast<double>(i);
    }
    // Signalling NaNs at both ends and in the middle.
    start[0] = tessolan_test::from_bits(0x7FF0000000000123ULL);
    start[size / 2] = tessolan_test::from_bits(0xFFF0000000000456ULL);
    start[size - 1] = tessolan_test::from_bits(0x7FF0000000000789ULL);

    std::vector<double> expected = start;
    // Both pointers lead into the same copy, so the model's earlier writes feed its later reads.
    // One-to-one with the output one element ahead turns a, b, c, d into a, a, a, a for ordinary
    // values; loading several inputs before storing would give a, a, b, c.
    model_update(s, expected.data() + c.input_offset, expected.data() + c.output_offset);

    loaded_block block;
    ASSERT_TRUE(block.open(built_library_path())) << block.error();
    initialize_guarded(block, c.params);
    for (guard_side side : {guard_side::after, guard_side::before}) {
        // Eight gaps on each of two sides make 16 placements per layout, so that the same overlap
        // is met at different addresses.
        for (std::size_t gap = 0; gap < 8; ++gap) {
            // Built anew from start each time, because update overwrites part of its own input.
            guarded_array buffer(start, placement{side, gap});
            block.update(buffer.data() + c.input_offset, buffer.data() + c.output_offset);
            // Compares the whole buffer, so elements outside the output range must still hold
            // their starting values.
            EXPECT_EQ(buffer.bits(), bits_of(expected)) << to_string(placement{side, gap});
            EXPECT_TRUE(buffer.slack_intact()) << to_string(placement{side, gap});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, overlap, ::testing::ValuesIn(overlap_layouts),
                         [](const auto &test_info) { return std::string(test_info.param.name); });

// ---------------------------------------------------------------------------
// State and lifecycle.

TEST_F(fresh_block, update_before_initialize_reads_and_writes_nothing) {
    // No initialize has run on this freshly loaded block, so its settings are the initial ones and
    // ask for no elements.
    for (guard_side side : {guard_side::after, guard_side::before}) {
        guarded_array in(0, side);
        guarded_array out(0, side);
        block.update(in.data(), out.data()); // both point at a guard page
    }
}

TEST(lifecycle, unloading_unloads_and_a_new_load_starts_from_zero) {
    const std::string path = built_library_path();
    // The first round alone could not show a reset. From the second on, settings kept from the
    // round before, {2, 4, 4}, would make the first update read one input and write 16 outputs on
    // arrays that have none.
    for (int round = 0; round < 3; ++round) {
        loaded_block block;
        ASSERT_TRUE(block.open(path)) << block.error();
        guarded_array in(0);
        guarded_array out(0);
        block.update(in.data(), out.data());
        initialize_guarded(block, {2, 4, 4});
        EXPECT_EQ(update_guarded(block, {3}, 16), bits_of(repeat(3, 16)));
        // Closed by hand rather than left to the end of the scope, because the check that the file
        // is no longer mapped has to come after it.
        block.close();
        EXPECT_FALSE(is_loaded(path)) << "still mapped after unloading, round " << round;
    }
}

TEST(lifecycle, two_copies_of_the_file_are_two_independent_blocks) {
    const std::string path = built_library_path();
    // The clock's tick count in the directory name keeps runs at different times from sharing a
    // directory.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() /
        ("tessolan_copy_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(directory);
    // A loader asked twice for one path returns the module it already holds, with one set of
    // globals. A separate file in a directory of its own is what gives the second block its own
    // settings.
    const std::filesystem::path copy = directory / std::filesystem::path(path).filename();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);

    {
        // The inner scope destroys both blocks before the directory is removed, as Windows refuses
        // to delete the file of a loaded library.
        loaded_block first(path);
        loaded_block second(copy.string());
        ASSERT_TRUE(first.is_open()) << first.error();
        ASSERT_TRUE(second.is_open()) << second.error();

        initialize_guarded(first, {0, 2, 1});
        // The second block still has its initial settings although the first is set to one-to-one;
        // shared settings would make this call touch two elements of empty arrays.
        EXPECT_EQ(update_guarded(second, {}, 0), std::vector<std::uint64_t>{});
        EXPECT_EQ(update_guarded(first, {1, 2}, 2), bits_of({1, 2}));

        initialize_guarded(second, {2, 3, 1});
        EXPECT_EQ(update_guarded(second, {4}, 3), bits_of({4, 4, 4}));
        // The same check the other way round: after the second block became a broadcast to three
        // outputs, the first must still map two elements one-to-one.
        EXPECT_EQ(update_guarded(first, {1, 2}, 2), bits_of({1, 2}));
    }
    std::filesystem::remove_all(directory);
}

} // namespace
} // namespace tessolan_test
