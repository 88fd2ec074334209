// SPDX-License-Identifier: MIT
// The block is a guest in the host's process: after update returns, the
// upper halves of the vector registers must be clean again, or the host's
// own legacy-SSE code runs slower until something clears them. Checked
// directly with the processor's in-use bits, for every mapping, size class
// and kernel set, and through the exported update.
#include "support/block_internals.h"
#include "support/guarded_array.h"
#include "test_entry/kernel_choice.h"
#include "support/reference_model.h"
#include "tessolan.h"
#include "vector_state_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tessolan_test {
namespace {

struct call_arguments {
    const tessolan::kernel_choice *choice; // nullptr: the exported update
    const double *input;
    double *output;
};

void run_update(void *context) {
    const auto &a = *static_cast<const call_arguments *>(context);
    if (a.choice == nullptr) {
        update(a.input, a.output);
    } else {
        tessolan::update_with_choice(*a.choice, a.input, a.output);
    }
}

// Mappings and sizes that reach the inline few-element path, every kernel
// loop and its edges, block lengths below, at and above a register, and
// the overlap fallback.
struct state_case {
    std::string name;
    std::array<double, 3> params;
    std::size_t output_offset; // elements past a 64-byte boundary
    bool overlapping;          // output inside the input array
};

const state_case hand_cases[] = {
    {"one_to_one_of_count", {0, 6, 1}, 0, false},
    {"one_to_one_some", {0, 40, 1}, 0, false},
    {"one_to_one_many", {0, 4099, 1}, 3, false},
    {"one_to_one_in_place", {0, 1000, 1}, 0, true},
    {"broadcast_of_count", {2, 3, 2}, 0, false},
    {"broadcast_many", {2, 4099, 1}, 1, false},
    {"fill_length_1", {1, 1, 1000}, 0, false},
    {"fill_length_2", {1, 2, 500}, 0, false},
    {"fill_length_2_odd_output", {1, 2, 500}, 1, false},
    {"fill_length_3", {1, 3, 333}, 2, false},
    {"fill_length_4", {1, 4, 250}, 0, false},
    {"fill_length_5", {1, 5, 200}, 5, false},
    {"fill_length_8", {1, 8, 125}, 0, false},
    {"fill_length_8_unaligned", {1, 8, 125}, 3, false},
    {"fill_length_16", {1, 16, 64}, 0, false},
    {"fill_length_17", {1, 17, 60}, 1, false},
    {"fill_length_64", {1, 64, 20}, 0, false},
    {"fill_length_65", {1, 65, 20}, 7, false},
    {"fill_overlapping", {1, 3, 200}, 0, true},
};

// The cases above, then every writer the update plan chooses for a few
// elements, taken from the plan itself.
std::vector<state_case> every_case() {
    std::vector<state_case> cases(std::begin(hand_cases), std::end(hand_cases));
    for (const std::array<double, 3> &params : plan_writer_shapes()) {
        cases.push_back({"plan writer, mode " + std::to_string(static_cast<int>(params[0])) + ", length " +
                             std::to_string(static_cast<int>(params[1])) + ", count " +
                             std::to_string(static_cast<int>(params[2])),
                         params, 0, false});
    }
    return cases;
}

// The in-use bits that every one of several calls left. A context switch,
// or the runtime's own signal or exception handling, can now and then leave
// the state in use between the call and the read (seen once under Wine on a
// busy machine); a path that returns without clearing the upper halves
// leaves them in use every time.
// Each attempt after the first starts on a fresh time slice, and attempts
// go on only while every one so far found the state in use, so a clean
// path costs one call and a faulty one fails all of them.
std::uint64_t in_use_after_every_attempt(call_arguments &arguments) {
    constexpr int attempts = 64;
    std::uint64_t every_time = ~std::uint64_t{0};
    for (int attempt = 0; attempt < attempts && (every_time & (upper_ymm_in_use | upper_zmm_in_use)) != 0; ++attempt) {
        if (attempt != 0) {
            std::this_thread::yield();
        }
        every_time &= vector_state_after(run_update, &arguments);
    }
    return every_time;
}

class vector_state : public ::testing::TestWithParam<const tessolan::kernel_choice *> {
protected:
    void SetUp() override {
        if (!vector_state_readable()) {
            GTEST_SKIP() << "this processor does not report the vector state in use (XGETBV with ECX=1)";
        }
    }
};

TEST_P(vector_state, upper_halves_are_clean_after_every_mapping_and_size) {
    for (const state_case &c : every_case()) {
        double result = 0.0;
        initialize(c.params.data(), &result);
        const model_footprint f = model_footprint_of(model_initialize(c.params.data()));
        // One 64-byte aligned buffer: input at its start, output either
        // after it or, when overlapping, a little into it.
        std::vector<double> storage(f.inputs + f.outputs + 64);
        auto *base = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(storage.data()) + 63) & ~std::uintptr_t{63});
        for (std::size_t i = 0; i < f.inputs; ++i) {
            base[i] = 1.0 + static_cast<double>(i);
        }
        double *output = c.overlapping ? base + 1 : base + ((f.inputs + 7) & ~std::size_t{7}) + c.output_offset;
        call_arguments arguments{GetParam(), base, output};
        const std::uint64_t in_use = in_use_after_every_attempt(arguments);
        EXPECT_EQ(in_use & (upper_ymm_in_use | upper_zmm_in_use), 0U)
            << c.name << ": in-use state 0x" << std::hex << in_use << " after "
            << (GetParam() != nullptr ? GetParam()->name : std::string("update"));
    }
}

std::vector<const tessolan::kernel_choice *> choices_and_export() {
    static const std::vector<tessolan::kernel_choice> choices = tessolan::kernel_choices();
    std::vector<const tessolan::kernel_choice *> all;
    for (const tessolan::kernel_choice &choice : choices) {
        all.push_back(&choice);
    }
    all.push_back(nullptr);
    return all;
}

INSTANTIATE_TEST_SUITE_P(every_set, vector_state, ::testing::ValuesIn(choices_and_export()), [](const auto &test_info) {
    return test_info.param != nullptr ? test_info.param->name : std::string("exported_update");
});

} // namespace
} // namespace tessolan_test
