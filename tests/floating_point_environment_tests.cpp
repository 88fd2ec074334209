// The host's floating-point environment belongs to the host: loading the
// library and calling it must leave rounding mode, flush-to-zero,
// denormals-are-zero, the x87 precision and the exception masks as the host
// set them, and the outputs must not depend on them.
#include "guarded_array.h"
#include "loaded_block.h"
#include "reference_model.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE__))
#include <immintrin.h>
#define TESSOLAN_TEST_HAS_MXCSR 1
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TESSOLAN_TEST_HAS_X87 1
#endif

namespace tessolan_test {
namespace {

#if defined(TESSOLAN_TEST_HAS_X87)
unsigned short x87_control_word() {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#endif

struct fp_control {
    int rounding;
    unsigned mxcsr_control; // MXCSR without its sticky exception flags
    unsigned x87_control;
    bool operator==(const fp_control &) const = default;
};

fp_control current_control() {
    fp_control c{std::fegetround(), 0, 0};
#if defined(TESSOLAN_TEST_HAS_MXCSR)
    c.mxcsr_control = _mm_getcsr() & ~0x3Fu;
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
    c.x87_control = x87_control_word();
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
#if defined(TESSOLAN_TEST_HAS_X87)
        // x87 arithmetic rounded to 24 bits, as some graphics hosts set it:
        // where the block multiplies on the x87 unit, a full double would
        // come out rounded to single precision.
        set_x87_control_word(static_cast<unsigned short>(x87_control_word() & ~0x0300u));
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

    // A signalling NaN, 1.5, -0.0, infinity and 0.1, whose 53-bit
    // significand shows any rounding to fewer bits.
    const std::vector<std::uint64_t> inputs = {0x7FF0000000000001ULL, 0x3FF8000000000000ULL,
                                               0x8000000000000000ULL, 0x7FF0000000000000ULL,
                                               0x3FB999999999999AULL};
    guarded_array in(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        in.set_bits(i, inputs[i]);
    }
    const double parameter_sets[][3] = {{0, 5, 1}, {1, 4, 5}, {2, 20, 1}, {1e300, -1e300, 0.5}};
    for (const auto &params : parameter_sets) {
        double result = 0.0;
        block.initialize(params, &result);
        EXPECT_EQ(current_control(), host_) << "after initialize";
        guarded_array out(20);
        out.fill_bits(0);
        block.update(in.data(), out.data());
        EXPECT_EQ(current_control(), host_) << "after update";

        std::vector<double> expected(out.size(), 0.0);
        model_update(model_initialize(params), in.data(), expected.data());
        std::vector<std::uint64_t> expected_bits;
        for (const double &value : expected) {
            expected_bits.push_back(model_load(&value));
        }
        EXPECT_EQ(out.bits(), expected_bits) << "parameters " << params[0] << ", " << params[1] << ", " << params[2];
    }
    block.close();
    EXPECT_EQ(current_control(), host_) << "after unloading";
}

} // namespace
} // namespace tessolan_test
