// SPDX-License-Identifier: MIT
// The vector state a macOS or Windows build of the block leaves: after
// update, in every mapping of the fixed table of calls, the processor's
// in-use bits must show the upper halves of the YMM and ZMM registers
// clean, as for the Linux library (tests/kernels/vector_state_tests.cpp).
#include "block_cases.h"
#include "image_block.h"
#include "loaded_block.h"
#include "vector_state_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessolan_test {
namespace {

struct update_call {
    const image_block *block;
    const double *input;
    double *output;
};

void run_update(void *context) {
    const auto &call = *static_cast<const update_call *>(context);
    call.block->update(call.input, call.output);
}

TEST(image_vector_state, upper_halves_are_clean_after_every_call_of_the_table) {
    const std::string path = built_library_path();
    if (image_format_of(path) == image_format::other) {
        GTEST_SKIP() << path << " is not a Mach-O or PE file; name one with TESSOLAN_TEST_LIBRARY";
    }
    if (!vector_state_readable()) {
        GTEST_SKIP() << "this processor does not report the vector state in use (XGETBV with ECX=1)";
    }
    image_block block;
    ASSERT_TRUE(block.open(path)) << block.load_error();
    std::vector<double> in(block_case_elements, 1.5), out(block_case_elements);
    for (const std::array<double, 3> &params : block_case_parameters()) {
        double result = 0;
        block.initialize(params.data(), &result);
        update_call call{&block, in.data(), out.data()};
        // A context switch can now and then leave the state in use between
        // the call and the read; a path that leaves it dirty does so every time.
        std::uint64_t every_time = ~std::uint64_t{0};
        for (int attempt = 0; attempt < 8 && (every_time & (upper_ymm_in_use | upper_zmm_in_use)) != 0; ++attempt) {
            every_time &= vector_state_after(run_update, &call);
        }
        EXPECT_EQ(every_time & (upper_ymm_in_use | upper_zmm_in_use), 0U)
            << "mode " << params[0] << ", length " << params[1] << ", count " << params[2];
    }
}

} // namespace
} // namespace tessolan_test
