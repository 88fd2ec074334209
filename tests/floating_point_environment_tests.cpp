// The host's floating-point environment belongs to the host: loading the
// library and calling it must leave rounding mode, flush-to-zero,
// denormals-are-zero and the exception masks as the host set them.
#include "guarded_array.h"
#include "loaded_block.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE__))
#include <immintrin.h>
#define TESSOLAN_TEST_HAS_MXCSR 1
#endif

namespace tessolan_test {
namespace {

struct fp_control {
    int rounding;
    unsigned mxcsr_control; // MXCSR without its sticky exception flags
    bool operator==(const fp_control &) const = default;
};

fp_control current_control() {
    fp_control c{std::fegetround(), 0};
#if defined(TESSOLAN_TEST_HAS_MXCSR)
    c.mxcsr_control = _mm_getcsr() & ~0x3Fu;
#endif
    return c;
}

class host_environment : public ::testing::Test {
protected:
    void SetUp() override {
        std::fegetenv(&saved_);
        std::fesetround(FE_UPWARD);
#if defined(TESSOLAN_TEST_HAS_MXCSR)
        // Flush-to-zero and denormals-are-zero on, precision exceptions left
        // masked: an unusual but legal host setting.
        _mm_setcsr(_mm_getcsr() | 0x8000u | 0x0040u);
#endif
        host_ = current_control();
    }
    void TearDown() override { std::fesetenv(&saved_); }

    std::fenv_t saved_{};
    fp_control host_{};
};

TEST_F(host_environment, survives_loading_configuring_updating_and_unloading) {
    loaded_block block;
    ASSERT_TRUE(block.open(built_library_path())) << block.error();
    EXPECT_EQ(current_control(), host_) << "after loading";

    const std::vector<std::uint64_t> inputs = {0x7FF0000000000001ULL, 0x3FF8000000000000ULL,
                                               0x8000000000000000ULL, 0x7FF0000000000000ULL};
    guarded_array in(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        in.set_bits(i, inputs[i]);
    }
    const double parameter_sets[][3] = {{0, 4, 1}, {1, 5, 4}, {2, 20, 1}, {1e300, -1e300, 0.5}};
    for (const auto &params : parameter_sets) {
        double result = 0.0;
        block.initialize(params, &result);
        EXPECT_EQ(current_control(), host_) << "after initialize";
        guarded_array out(20);
        block.update(in.data(), out.data());
        EXPECT_EQ(current_control(), host_) << "after update";
    }
    block.close();
    EXPECT_EQ(current_control(), host_) << "after unloading";
}

} // namespace
} // namespace tessolan_test
