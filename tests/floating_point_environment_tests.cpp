// SPDX-License-Identifier: MIT
// The host's floating-point environment belongs to the host: loading the
// library and calling it must leave rounding mode, flush-to-zero,
// denormals-are-zero, default NaN, the x87 precision and the exception masks
// as the host set them, and the outputs must not depend on them: subnormals
// and NaN payloads come out exact, and nothing traps.
//
// Each host setting is applied only around the block's calls, so that the
// test's own arithmetic runs in the ordinary environment.
#include "guarded_array.h"
#include "loaded_block.h"
#include "reference_model.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE__))
#include <immintrin.h>
#define TESSOLAN_TEST_HAS_MXCSR 1
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TESSOLAN_TEST_HAS_X87 1
#endif
#if defined(__aarch64__) || (defined(__arm__) && defined(__VFP_FP__) && !defined(__SOFTFP__))
#define TESSOLAN_TEST_HAS_ARM_FP 1
#endif

namespace tessolan_test {
namespace {

#if defined(TESSOLAN_TEST_HAS_MXCSR)
constexpr unsigned mxcsr_flags = 0x003F;
constexpr unsigned mxcsr_inexact_flag = 0x0020;
constexpr unsigned mxcsr_flush_and_denormals_zero = 0x8000 | 0x0040;
constexpr unsigned mxcsr_invalid_denormal_underflow_masks = 0x0080 | 0x0100 | 0x0800;
#endif

#if defined(TESSOLAN_TEST_HAS_X87)
constexpr unsigned short x87_invalid_denormal_underflow = 0x0001 | 0x0002 | 0x0010;
constexpr unsigned short x87_precision = 0x0300;

unsigned short x87_control_word() {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

#if defined(__i386__)
constexpr unsigned short x87_invalid = 0x0001;

unsigned short x87_status_word() {
    unsigned short word = 0;
    __asm__ volatile("fnstsw %0" : "=m"(word));
    return word;
}
#endif

void set_x87_control_word(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#endif

#if defined(TESSOLAN_TEST_HAS_ARM_FP)
#if defined(__aarch64__)
using arm_word = std::uint64_t;
constexpr arm_word arm_flags = 0; // in FPSR, not FPCR
arm_word arm_control() {
    arm_word value = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
void set_arm_control(arm_word value) { __asm__ volatile("msr fpcr, %0" : : "r"(value)); }
#else
using arm_word = std::uint32_t;
constexpr arm_word arm_flags = 0xF800009F; // NZCV, QC and the cumulative exception flags
arm_word arm_control() {
    arm_word value = 0;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(value));
    return value;
}
void set_arm_control(arm_word value) { __asm__ volatile("vmsr fpscr, %0" : : "r"(value)); }
#endif
constexpr arm_word arm_flush_to_zero_and_default_nan = (arm_word{1} << 24) | (arm_word{1} << 25);
#endif

// The host's control settings, without the sticky exception flags.
struct fp_control {
    int rounding = 0;
    unsigned mxcsr = 0;
    unsigned x87 = 0;
    std::uint64_t arm = 0;
    bool operator==(const fp_control &) const = default;
};

std::ostream &operator<<(std::ostream &out, const fp_control &c) {
    return out << "{rounding " << c.rounding << std::hex << ", MXCSR 0x" << c.mxcsr << ", x87 0x" << c.x87
               << ", ARM 0x" << c.arm << std::dec << "}";
}

fp_control current_control() {
    fp_control c;
    c.rounding = std::fegetround();
#if defined(TESSOLAN_TEST_HAS_MXCSR)
    c.mxcsr = _mm_getcsr() & ~mxcsr_flags;
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
    c.x87 = x87_control_word();
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
    c.arm = arm_control() & ~arm_flags;
#endif
    return c;
}

// A setting some host runs with, applied on top of the current one.
struct host_setting {
    const char *name;
    void (*apply)();
};

void round_upward() { std::fesetround(FE_UPWARD); }

#if defined(TESSOLAN_TEST_HAS_MXCSR)
void flush_and_treat_denormals_as_zero() { _mm_setcsr(_mm_getcsr() | mxcsr_flush_and_denormals_zero); }
// Unmasking starts from clear flags, as a host that wants traps does: a flag
// already set under a cleared mask is an exception pending from the host's
// own arithmetic.
void unmask_sse_invalid_denormal_underflow() {
    std::feclearexcept(FE_ALL_EXCEPT);
    _mm_setcsr(_mm_getcsr() & ~mxcsr_invalid_denormal_underflow_masks);
}
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
void x87_at_24_bits() { set_x87_control_word(static_cast<unsigned short>(x87_control_word() & ~x87_precision)); }
void unmask_x87_invalid_denormal_underflow() {
    std::feclearexcept(FE_ALL_EXCEPT);
    set_x87_control_word(static_cast<unsigned short>(x87_control_word() & ~x87_invalid_denormal_underflow));
}
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
void arm_flush_to_zero_and_default_nan_mode() { set_arm_control(arm_control() | arm_flush_to_zero_and_default_nan); }
#endif

void every_setting_at_once() {
    round_upward();
#if defined(TESSOLAN_TEST_HAS_MXCSR)
    flush_and_treat_denormals_as_zero();
    unmask_sse_invalid_denormal_underflow();
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
    x87_at_24_bits();
    unmask_x87_invalid_denormal_underflow();
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
    arm_flush_to_zero_and_default_nan_mode();
#endif
}

const std::vector<host_setting> &host_settings() {
    static const std::vector<host_setting> all = {
        {"rounding upward", round_upward},
#if defined(TESSOLAN_TEST_HAS_MXCSR)
        {"MXCSR flush-to-zero and denormals-are-zero", flush_and_treat_denormals_as_zero},
        {"MXCSR invalid, denormal and underflow unmasked", unmask_sse_invalid_denormal_underflow},
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
        {"x87 24-bit precision", x87_at_24_bits},
        {"x87 invalid, denormal and underflow unmasked", unmask_x87_invalid_denormal_underflow},
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
        {"flush-to-zero and default NaN", arm_flush_to_zero_and_default_nan_mode},
#endif
        {"every setting at once", every_setting_at_once},
    };
    return all;
}

// The control settings before and after one call made under a host
// setting; the test's own environment is back in place on return.
struct call_record {
    fp_control before;
    fp_control after;
};

// The whole of the test's own environment, put back register by register:
// not every C library's fesetenv restores MXCSR.
class own_environment {
public:
    own_environment() {
        std::fegetenv(&fenv_);
#if defined(TESSOLAN_TEST_HAS_MXCSR)
        mxcsr_ = _mm_getcsr();
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
        x87_ = x87_control_word();
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
        arm_ = arm_control();
#endif
    }
    void restore() const {
        std::fesetenv(&fenv_);
#if defined(TESSOLAN_TEST_HAS_MXCSR)
        _mm_setcsr(mxcsr_);
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
        __asm__ volatile("fnclex");
        set_x87_control_word(x87_);
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
        set_arm_control(arm_);
#endif
    }

private:
    std::fenv_t fenv_{};
#if defined(TESSOLAN_TEST_HAS_MXCSR)
    unsigned mxcsr_ = 0;
#endif
#if defined(TESSOLAN_TEST_HAS_X87)
    unsigned short x87_ = 0;
#endif
#if defined(TESSOLAN_TEST_HAS_ARM_FP)
    arm_word arm_ = 0;
#endif
};

template <class Call>
call_record call_under(const host_setting &setting, Call call) {
    const own_environment own;
    setting.apply();
    call_record record;
    record.before = current_control();
    call();
    record.after = current_control();
    own.restore();
    return record;
}

// Values a flushing, default-NaN or 24-bit host would change, with a few
// plain ones: subnormals at both ends and of both signs, signalling NaNs
// at both ends and quiet NaNs with payloads and signs, the smallest normal,
// and 0.1, whose 53-bit significand shows any rounding to fewer bits.
const std::vector<std::uint64_t> &delicate_values() {
    static const std::vector<std::uint64_t> values = {
        0x0000000000000001ULL, 0x0000000000000003ULL, 0x000FFFFFFFFFFFFFULL, 0x8000000000000001ULL,
        0x800FFFFFFFFFFFFFULL, 0x7FF0000000000001ULL, 0x7FF4000000000ABCULL, 0x7FF7FFFFFFFFFFFFULL,
        0xFFF000000000DEADULL, 0x7FF8000000000123ULL, 0xFFF8000000000000ULL, 0x0010000000000000ULL,
        0x3FB999999999999AULL, 0x8000000000000000ULL, 0x7FF0000000000000ULL, 0x3FF8000000000000ULL};
    return values;
}

std::vector<std::uint64_t> model_outputs(const double *params, const double *input, std::size_t outputs) {
    std::vector<double> expected(outputs, 0.0);
    model_update(model_initialize(params), input, expected.data());
    std::vector<std::uint64_t> bits;
    bits.reserve(outputs);
    for (const double &value : expected) {
        bits.push_back(model_load(&value));
    }
    return bits;
}

// "" when equal, else the first differing element and how many differ.
std::string difference(const std::vector<std::uint64_t> &got, const std::vector<std::uint64_t> &expected) {
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        if (got[i] != expected[i] && count++ == 0) {
            first = i;
        }
    }
    if (count == 0) {
        return "";
    }
    char text[160];
    std::snprintf(text, sizeof text, "%zu of %zu outputs wrong, first at %zu: 0x%016llx, expected 0x%016llx", count,
                  got.size(), first, static_cast<unsigned long long>(got[first]),
                  static_cast<unsigned long long>(expected[first]));
    return text;
}

class host_environment : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(block_.open(built_library_path())) << block_.error();
    }
    loaded_block block_;
};

TEST_F(host_environment, survives_loading_configuring_updating_and_unloading) {
    const host_setting all{"every setting at once", every_setting_at_once};
    loaded_block block;
    call_record r = call_under(all, [&] { ASSERT_TRUE(block.open(built_library_path())) << block.error(); });
    EXPECT_EQ(r.after, r.before) << "after loading";

    const std::vector<std::uint64_t> &values = delicate_values();
    guarded_array in(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        in.set_bits(i, values[i]);
    }
    in.make_read_only();
    // Parameters that the conversion compares, a NaN and a subnormal among
    // them: comparing them must not trap either.
    const std::uint64_t parameter_sets[][3] = {
        {0x0000000000000000ULL, 0x402E000000000000ULL, 0x3FF0000000000000ULL},  // 0, 15, 1
        {0x3FF0000000000000ULL, 0x4008000000000000ULL, 0x4014000000000000ULL},  // 1, 3, 5
        {0x4000000000000000ULL, 0x4034000000000000ULL, 0x3FF0000000000000ULL},  // 2, 20, 1
        {0x7FF8000000000000ULL, 0x402E000000000000ULL, 0x3FF0000000000000ULL},  // quiet NaN mode
        {0x7FF0000000000001ULL, 0x402E000000000000ULL, 0x3FF0000000000000ULL},  // signalling NaN mode
        {0x0000000000000001ULL, 0x402E000000000000ULL, 0x3FF0000000000000ULL},  // subnormal mode
        {0x3FF0000000000000ULL, 0x4034000000000000ULL, 0x7FF4000000000000ULL},  // NaN block count
    };
    for (const auto &bits : parameter_sets) {
        guarded_array params(3);
        for (std::size_t i = 0; i < 3; ++i) {
            params.set_bits(i, bits[i]);
        }
        params.make_read_only();
        double result = 0.0;
        r = call_under(all, [&] { block.initialize(params.data(), &result); });
        EXPECT_EQ(r.after, r.before) << "after initialize";
        EXPECT_EQ(model_load(&result), bits_of(1.0));

        guarded_array out(20);
        r = call_under(all, [&] { block.update(in.data(), out.data()); });
        EXPECT_EQ(r.after, r.before) << "after update";
        EXPECT_EQ(difference(out.bits(), model_outputs(params.data(), in.data(), out.size())), "")
            << "parameters " << std::hex << bits[0] << ", " << bits[1] << ", " << bits[2];
        EXPECT_TRUE(out.slack_intact());
    }
    r = call_under(all, [&] { block.close(); });
    EXPECT_EQ(r.after, r.before) << "after unloading";
}

// Every mapping, at sizes written inline, by the kernels and (on x86-64)
// with streaming stores, under each host setting.
struct mapping_case {
    const char *name;
    double mode;
    double block_length;
    double block_count;
};

const mapping_case mapping_cases[] = {
    {"one-to-one, 4", 0, 4, 1},
    {"one-to-one, 16", 0, 16, 1},
    {"one-to-one, 40", 0, 40, 1},
    {"one-to-one, 400", 0, 20, 20},
    {"mode 7, 40", 7, 40, 1},
    {"block fill 2 x 3", 1, 3, 2},
    {"block fill 13 x 1", 1, 1, 13},
    {"block fill 10 x 4", 1, 4, 10},
    {"block fill 200 x 2", 1, 2, 200},
    {"block fill 50 x 8", 1, 8, 50},
    {"broadcast, 4", 2, 4, 1},
    {"broadcast, 40", 2, 40, 1},
    {"broadcast, 400", 2, 400, 1},
#if defined(__x86_64__) || defined(_M_X64)
    {"one-to-one, 16 MiB + 5 elements", 0, (1 << 21) + 5, 1},
    {"broadcast, 16 MiB + 5 elements", 2, (1 << 21) + 5, 1},
    {"block fill 32769 x 64", 1, 64, 32769},
#endif
};

TEST_F(host_environment, keeps_subnormals_and_nan_payloads_in_every_mapping_and_size) {
    const std::vector<std::uint64_t> &values = delicate_values();
    for (const host_setting &setting : host_settings()) {
        for (const mapping_case &c : mapping_cases) {
            const double params[3] = {c.mode, c.block_length, c.block_count};
            const model_footprint f = model_footprint_of(model_initialize(params));
            // Where a small case reads fewer inputs than there are values,
            // every value takes every input position in turn.
            const bool small = f.inputs < values.size() && f.outputs <= 4096;
            const std::size_t rotations = small ? values.size() : 1;
            for (std::size_t r = 0; r < rotations; ++r) {
                SCOPED_TRACE(std::string(setting.name) + "; " + c.name + "; first value " + std::to_string(r));
                guarded_array in(f.inputs);
                for (std::size_t i = 0; i < f.inputs; ++i) {
                    in.set_bits(i, values[(i + r) % values.size()]);
                }
                in.make_read_only();
                guarded_array out(f.outputs);
                double result = 0.0;
                const call_record init = call_under(setting, [&] { block_.initialize(params, &result); });
                ASSERT_EQ(init.after, init.before) << "initialize";
                const call_record update = call_under(setting, [&] { block_.update(in.data(), out.data()); });
                ASSERT_EQ(update.after, update.before) << "update";
                ASSERT_EQ(difference(out.bits(), model_outputs(params, in.data(), out.size())), "");
                ASSERT_TRUE(out.slack_intact());
            }
        }
    }
}

// Calls of a few elements look at their inputs to decide whether the host's
// setting matters; a single subnormal or signalling NaN among ordinary
// values, in the last input read, must still be seen, for odd and even
// counts alike.
TEST_F(host_environment, a_few_inputs_with_one_delicate_value_last) {
    const std::uint64_t delicate[] = {0x000FFFFFFFFFFFFFULL, 0x8000000000000001ULL, 0x7FF0000000000001ULL,
                                      0x7FF7FFFFFFFFFFFFULL, 0xFFF000000000DEADULL};
    const mapping_case cases[] = {
        {"one-to-one, 2", 0, 2, 1},   {"one-to-one, 3", 0, 3, 1},      {"one-to-one, 15", 0, 15, 1},
        {"one-to-one, 16", 0, 16, 1}, {"block fill 3 x 2", 1, 2, 3},
    };
    for (const host_setting &setting : host_settings()) {
        for (const mapping_case &c : cases) {
            const double params[3] = {c.mode, c.block_length, c.block_count};
            const model_footprint f = model_footprint_of(model_initialize(params));
            for (const std::uint64_t value : delicate) {
                SCOPED_TRACE(std::string(setting.name) + "; " + c.name + "; last input " + std::to_string(value));
                guarded_array in(f.inputs);
                for (std::size_t i = 0; i + 1 < f.inputs; ++i) {
                    in.set_bits(i, bits_of(1.5 + static_cast<double>(i)));
                }
                in.set_bits(f.inputs - 1, value);
                in.make_read_only();
                guarded_array out(f.outputs);
                double result = 0.0;
                call_under(setting, [&] { block_.initialize(params, &result); });
                const call_record update = call_under(setting, [&] { block_.update(in.data(), out.data()); });
                ASSERT_EQ(update.after, update.before);
                ASSERT_EQ(difference(out.bits(), model_outputs(params, in.data(), out.size())), "");
            }
        }
    }
}

#if defined(TESSOLAN_TEST_HAS_MXCSR)
// The exception flags come out as the host left them: its own stay, and a
// signalling NaN adds none, whatever the masks.
TEST_F(host_environment, sse_exception_flags_are_the_hosts_alone) {
    const own_environment own;
    _mm_setcsr(_mm_getcsr() | mxcsr_inexact_flag);
    const bool flags_kept = (_mm_getcsr() & mxcsr_inexact_flag) != 0;
    own.restore();
    if (!flags_kept) {
        GTEST_SKIP() << "MXCSR does not keep its exception flags here (valgrind does not model them)";
    }
    const double params[3] = {0, 2, 1};
    double result = 0.0;
    block_.initialize(params, &result);
    guarded_array in(2);
    in.set_bits(0, 0x7FF0000000000001ULL);
    in.set_bits(1, bits_of(1.5));
    in.make_read_only();
    const host_setting settings[] = {
        {"flush-to-zero", [] { _mm_setcsr(_mm_getcsr() | mxcsr_flush_and_denormals_zero); }},
        {"invalid unmasked", [] { _mm_setcsr(_mm_getcsr() & ~mxcsr_invalid_denormal_underflow_masks); }},
    };
    for (const host_setting &setting : settings) {
        SCOPED_TRACE(setting.name);
        guarded_array out(2);
        unsigned before = 0;
        unsigned after = 0;
        call_under(setting, [&] {
            _mm_setcsr((_mm_getcsr() & ~mxcsr_flags) | mxcsr_inexact_flag);
            before = _mm_getcsr();
            block_.update(in.data(), out.data());
            after = _mm_getcsr();
        });
        EXPECT_EQ(after, before) << std::hex << "MXCSR before 0x" << before;
        EXPECT_EQ(out.bits(), (std::vector<std::uint64_t>{0x7FF8000000000001ULL, bits_of(1.5)}));
    }
}
#endif

#if defined(__i386__) && defined(TESSOLAN_TEST_HAS_X87)
// Where the host unmasks x87 exceptions, a flag the block's own loads raise
// must not be left pending: it would trap at the host's next x87
// instruction. Flags under masks the host keeps set stay, as they would
// without the block changing the control word.
TEST_F(host_environment, x87_leaves_no_exception_pending_and_keeps_masked_flags) {
    const double params[3] = {0, 3, 1};
    double result = 0.0;
    block_.initialize(params, &result);
    guarded_array in(3);
    in.set_bits(0, 0x7FF0000000000001ULL); // invalid on loading
    in.set_bits(1, 0x0000000000000001ULL); // denormal operand on loading
    in.set_bits(2, 0x3FB999999999999AULL);
    in.make_read_only();
    const host_setting settings[] = {
        {"24-bit precision, invalid, denormal and underflow unmasked",
         [] {
             x87_at_24_bits();
             unmask_x87_invalid_denormal_underflow();
         }},
        {"24-bit precision, invalid unmasked", [] {
             x87_at_24_bits();
             std::feclearexcept(FE_ALL_EXCEPT);
             set_x87_control_word(static_cast<unsigned short>(x87_control_word() & ~x87_invalid));
         }},
        {"24-bit precision, every exception masked", x87_at_24_bits},
    };
    for (const host_setting &setting : settings) {
        SCOPED_TRACE(setting.name);
        guarded_array out(3);
        unsigned short control = 0;
        unsigned short status = 0;
        const call_record r = call_under(setting, [&] {
            __asm__ volatile("fnclex");
            block_.update(in.data(), out.data());
            __asm__ volatile("fwait"); // traps here if an exception is pending
            control = x87_control_word();
            status = x87_status_word();
        });
        EXPECT_EQ(r.after, r.before);
        const unsigned raised = status & 0x3Fu;
        EXPECT_EQ(raised & ~control & 0x3Fu, 0u) << std::hex << "status 0x" << status << ", control 0x" << control;
        EXPECT_EQ(raised, 0u) << "no flag from a signalling NaN or a subnormal";
        EXPECT_EQ(out.bits(), (std::vector<std::uint64_t>{0x7FF8000000000001ULL, 1, 0x3FB999999999999AULL}));
    }
}
#endif

} // namespace
} // namespace tessolan_test
