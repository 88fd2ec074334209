// SPDX-License-Identifier: MIT
// Hostile hosts. A host may run with flush-to-zero, with every exception
// unmasked, with another rounding direction or precision, or in a
// processor's non-IEEE mode. Under each setting, both exports must give
// the exact bits of the default environment, leave the control registers
// and the sticky exception flags as the host had them (clear flags stay
// clear, set ones stay set), and trap on nothing.
//
// Each setting is applied only around one call of the block, with the
// registers set and read directly (not every C library's fesetenv restores
// MXCSR); the test's own arithmetic runs in its ordinary environment.
#include "support/guarded_array.h"
#include "loaded_block.h"
#include "support/reference_model.h"
#include "support/size_class_shapes.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__unix__)
#include <csetjmp>
#include <csignal>
#define TESSOLAN_TEST_CATCHES_TRAPS 1
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TESSOLAN_TEST_X86 1
#elif defined(__aarch64__) && defined(__GNUC__)
#define TESSOLAN_TEST_AARCH64 1
#elif defined(__arm__) && defined(__VFP_FP__) && !defined(__SOFTFP__) && defined(__GNUC__)
#define TESSOLAN_TEST_ARM 1
#elif defined(__powerpc64__) && defined(__GNUC__)
#define TESSOLAN_TEST_POWER 1
#endif
// The C library's trap enables (RISC-V has none).
#if defined(__GLIBC__) && !defined(__riscv)
#define TESSOLAN_TEST_TRAP_ENABLES 1
#endif

namespace tessolan_test {
namespace {

// One unit's control settings and its exception flags, as read back.
struct fp_unit {
    const char *name = "";
    std::uint64_t control = 0;
    std::uint64_t flags = 0;
    bool operator==(const fp_unit &other) const { return control == other.control && flags == other.flags; }
};

struct fp_state {
    fp_unit unit[2];
    bool operator==(const fp_state &) const = default;
};

std::string to_string(const fp_state &s) {
    std::string text;
    for (const fp_unit &u : s.unit) {
        if (u.name[0] == '\0') {
            continue;
        }
        char part[96];
        std::snprintf(part, sizeof part, "%s%s control 0x%llx flags 0x%llx", text.empty() ? "" : ", ", u.name,
                      static_cast<unsigned long long>(u.control), static_cast<unsigned long long>(u.flags));
        text += part;
    }
    return text;
}

// The registers of each processor: read the state, clear the flags, set
// the flags of the exceptions that are masked (an unmasked one pending
// would trap), and the settings a host may choose.
#if defined(TESSOLAN_TEST_X86)
constexpr unsigned mxcsr_flags = 0x3F;
constexpr unsigned mxcsr_masks = 0x1F80;
constexpr unsigned mxcsr_flush_and_denormals_zero = 0x8000 | 0x0040;
constexpr unsigned mxcsr_rounding = 0x6000;
constexpr unsigned short x87_masks = 0x3F;
constexpr unsigned short x87_precision = 0x300;
constexpr unsigned short x87_rounding = 0xC00;

unsigned read_mxcsr() {
    unsigned value = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}
void write_mxcsr(unsigned value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }
unsigned short read_x87_control() {
    unsigned short value = 0;
    __asm__ volatile("fnstcw %0" : "=m"(value));
    return value;
}
void write_x87_control(unsigned short value) { __asm__ volatile("fldcw %0" : : "m"(value)); }
unsigned short read_x87_status() {
    unsigned short value = 0;
    __asm__ volatile("fnstsw %0" : "=m"(value));
    return value;
}
// The x87 flags can only be set through the stored environment.
void set_x87_flags(unsigned short flags) {
    struct {
        unsigned short control, unused0, status, unused1;
        unsigned rest[5];
    } environment{};
    static_assert(sizeof environment == 28);
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment.status = static_cast<unsigned short>((environment.status & ~0xFFu) | flags);
    __asm__ volatile("fldenv %0" : : "m"(environment));
}

fp_state read_state() {
    const unsigned mxcsr = read_mxcsr();
    return {{{"MXCSR", mxcsr & ~mxcsr_flags, mxcsr & mxcsr_flags},
             {"x87", read_x87_control() & 0x1F3Fu, read_x87_status() & 0xFFu}}};
}
void clear_flags() {
    write_mxcsr(read_mxcsr() & ~mxcsr_flags);
    __asm__ volatile("fnclex");
}
void set_masked_flags() {
    const unsigned mxcsr = read_mxcsr();
    write_mxcsr(mxcsr | ((mxcsr & mxcsr_masks) >> 7));
    set_x87_flags(static_cast<unsigned short>(read_x87_control() & x87_masks));
}
// Rounding field value: 3 toward zero, 2 upward, in both units.
void set_rounding(unsigned direction) {
    write_mxcsr((read_mxcsr() & ~mxcsr_rounding) | direction << 13);
    write_x87_control(static_cast<unsigned short>((read_x87_control() & ~unsigned{x87_rounding}) | direction << 10));
}
void round_toward_zero() { set_rounding(3); }
void round_upward() { set_rounding(2); }
void flush_and_denormals_zero() { write_mxcsr(read_mxcsr() | mxcsr_flush_and_denormals_zero); }
void unmask_every_exception() {
    write_mxcsr(read_mxcsr() & ~mxcsr_masks);
    write_x87_control(static_cast<unsigned short>(read_x87_control() & ~x87_masks));
}
void x87_at_24_bits_unmasked() {
    write_x87_control(static_cast<unsigned short>(read_x87_control() & ~(x87_precision | x87_masks)));
}

struct own_environment {
    unsigned mxcsr = read_mxcsr();
    unsigned short x87 = read_x87_control();
    void restore() const {
        write_mxcsr(mxcsr);
        __asm__ volatile("fnclex");
        write_x87_control(x87);
    }
};

#elif defined(TESSOLAN_TEST_AARCH64) || defined(TESSOLAN_TEST_ARM)
#if defined(TESSOLAN_TEST_AARCH64)
std::uint64_t read_control() {
    std::uint64_t value = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
void write_control(std::uint64_t value) { __asm__ volatile("msr fpcr, %0" : : "r"(value)); }
std::uint64_t read_status() {
    std::uint64_t value = 0;
    __asm__ volatile("mrs %0, fpsr" : "=r"(value));
    return value;
}
void write_status(std::uint64_t value) { __asm__ volatile("msr fpsr, %0" : : "r"(value)); }
#else
// FPSCR holds both; its NZCV bits are the comparison result, neither.
constexpr std::uint32_t fpscr_status = 0x0800009F;
constexpr std::uint32_t fpscr_nzcv = 0xF0000000;
std::uint32_t read_fpscr() {
    std::uint32_t value = 0;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(value));
    return value;
}
void write_fpscr(std::uint32_t value) { __asm__ volatile("vmsr fpscr, %0" : : "r"(value)); }
std::uint64_t read_control() { return read_fpscr() & ~(fpscr_status | fpscr_nzcv); }
void write_control(std::uint64_t value) {
    write_fpscr((read_fpscr() & (fpscr_status | fpscr_nzcv)) | (static_cast<std::uint32_t>(value) & ~(fpscr_status | fpscr_nzcv)));
}
std::uint64_t read_status() { return read_fpscr() & fpscr_status; }
void write_status(std::uint64_t value) {
    write_fpscr((read_fpscr() & ~fpscr_status) | (static_cast<std::uint32_t>(value) & fpscr_status));
}
#endif
constexpr std::uint64_t arm_flush_and_default_nan = (1U << 24) | (1U << 25);
constexpr std::uint64_t arm_rounding = 3U << 22;
constexpr std::uint64_t arm_trap_enables = 0x9F00;
constexpr std::uint64_t arm_flags = 0x0800009F; // QC and the cumulative exception flags

fp_state read_state() { return {{{"FPCR", read_control(), 0}, {"FPSR", 0, read_status() & arm_flags}}}; }
void clear_flags() { write_status(read_status() & ~arm_flags); }
void set_masked_flags() {
    const std::uint64_t masked = ~(read_control() & arm_trap_enables) >> 8 & 0x9F;
    write_status(read_status() | masked | (1U << 27));
}
void round_toward_zero() { write_control((read_control() & ~arm_rounding) | 3U << 22); }
void round_upward() { write_control((read_control() & ~arm_rounding) | 1U << 22); }
void flush_and_default_nan() { write_control(read_control() | arm_flush_and_default_nan); }
// Most processors and emulators ignore the trap enables; where they hold,
// the row runs.
void unmask_every_exception() { write_control(read_control() | arm_trap_enables); }

struct own_environment {
    std::uint64_t control = read_control();
    std::uint64_t status = read_status();
    void restore() const {
        write_control(control);
        write_status(status);
    }
};

#else
// Elsewhere the C library's environment, and on POWER its FPSCR directly.
#if defined(TESSOLAN_TEST_POWER)
constexpr std::uint64_t fpscr_non_ieee = 0x4;
constexpr std::uint64_t fpscr_rounding = 0x3;
std::uint64_t read_fpscr() {
    double value = 0.0;
    __asm__ volatile("mffs %0" : "=f"(value));
    return bits_of(value) & 0xFFFFFFFFU;
}
void write_fpscr(std::uint64_t bits) {
    const double value = from_bits(bits);
    __asm__ volatile("mtfsf 0xff, %0" : : "f"(value));
}
fp_state read_state() {
    const std::uint64_t fpscr = read_fpscr();
    return {{{"FPSCR", fpscr & 0xFF, fpscr & ~std::uint64_t{0xFF}}, {}}};
}
// qemu keeps the bit but computes as in IEEE mode, so there the row checks
// only that the block leaves FPSCR alone.
void non_ieee_mode() { write_fpscr(read_fpscr() | fpscr_non_ieee); }
void round_toward_zero() { write_fpscr((read_fpscr() & ~fpscr_rounding) | 1); }
void round_upward() { write_fpscr((read_fpscr() & ~fpscr_rounding) | 2); }
#else
fp_state read_state() {
    auto control = static_cast<std::uint64_t>(std::fegetround());
#if defined(TESSOLAN_TEST_TRAP_ENABLES)
    control |= static_cast<std::uint64_t>(fegetexcept()) << 16;
#endif
    return {{{"fenv", control, static_cast<std::uint64_t>(std::fetestexcept(FE_ALL_EXCEPT))}, {}}};
}
void round_toward_zero() { std::fesetround(FE_TOWARDZERO); }
void round_upward() { std::fesetround(FE_UPWARD); }
#endif
void clear_flags() { std::feclearexcept(FE_ALL_EXCEPT); }
void set_masked_flags() {
#if defined(TESSOLAN_TEST_TRAP_ENABLES)
    std::feraiseexcept(FE_ALL_EXCEPT & ~fegetexcept());
#endif
}
#if defined(TESSOLAN_TEST_TRAP_ENABLES)
void unmask_every_exception() { feenableexcept(FE_ALL_EXCEPT); }
#endif

struct own_environment {
    std::fenv_t environment{};
    own_environment() { std::fegetenv(&environment); }
    void restore() const {
#if defined(TESSOLAN_TEST_TRAP_ENABLES)
        fedisableexcept(FE_ALL_EXCEPT);
#endif
        std::feclearexcept(FE_ALL_EXCEPT);
        std::fesetenv(&environment);
    }
};
#endif

struct host_setting {
    const char *name;
    void (*apply)();
};

void every_setting_at_once();

const std::vector<host_setting> &host_settings() {
    static const std::vector<host_setting> all = {
#if defined(TESSOLAN_TEST_X86)
        {"flush-to-zero and denormals-are-zero", flush_and_denormals_zero},
        {"every exception unmasked, inexact included", unmask_every_exception},
        {"rounding toward zero", round_toward_zero},
        {"rounding upward", round_upward},
        {"x87 at 24-bit precision, exceptions unmasked", x87_at_24_bits_unmasked},
#elif defined(TESSOLAN_TEST_AARCH64) || defined(TESSOLAN_TEST_ARM)
        {"flush-to-zero and default NaN", flush_and_default_nan},
        {"every exception trap enabled", unmask_every_exception},
        {"rounding toward zero", round_toward_zero},
        {"rounding upward", round_upward},
#else
#if defined(TESSOLAN_TEST_POWER)
        {"non-IEEE mode", non_ieee_mode},
#endif
#if defined(TESSOLAN_TEST_TRAP_ENABLES)
        {"every exception trap enabled", unmask_every_exception},
#endif
        {"rounding toward zero", round_toward_zero},
        {"rounding upward", round_upward},
#endif
        {"every setting at once", every_setting_at_once},
    };
    return all;
}

void every_setting_at_once() {
    for (const host_setting &setting : host_settings()) {
        if (setting.apply != every_setting_at_once && setting.apply != round_upward) {
            setting.apply();
        }
    }
}

// Whether a setting holds on this processor (or emulator) at all: a row
// whose setting is ignored would test the default environment again.
bool holds(const host_setting &setting) {
    const own_environment own;
    const fp_state before = read_state();
    setting.apply();
    const fp_state after = read_state();
    own.restore();
    return !(after == before);
}

std::vector<host_setting> settings_that_hold() {
    std::vector<host_setting> result;
    for (const host_setting &setting : host_settings()) {
        if (holds(setting)) {
            result.push_back(setting);
        } else {
            std::printf("note: host setting '%s' does not hold here; its row is left out\n", setting.name);
        }
    }
    return result;
}

// A trap becomes a test failure that names the call, rather than the end
// of the test program.
#if defined(TESSOLAN_TEST_CATCHES_TRAPS)
sigjmp_buf trap_return;
extern "C" void on_trap(int signal_number) { siglongjmp(trap_return, signal_number); }

class trap_catcher {
public:
    trap_catcher() {
        struct sigaction action {};
        action.sa_handler = on_trap;
        sigemptyset(&action.sa_mask);
        sigaction(SIGFPE, &action, &previous_);
    }
    ~trap_catcher() { sigaction(SIGFPE, &previous_, nullptr); }
    trap_catcher(const trap_catcher &) = delete;
    trap_catcher &operator=(const trap_catcher &) = delete;

private:
    struct sigaction previous_ {};
};
#else
class trap_catcher {};
#endif

enum class flags_before { clear, set };

struct host_call {
    fp_state before;
    fp_state after;
    int trap_signal = 0;
};

// One call of the block as a host with this setting makes it.
template <class Call>
host_call call_as_host(const host_setting &setting, flags_before flags, Call call) {
    const own_environment own;
    clear_flags();
    setting.apply();
    if (flags == flags_before::set) {
        set_masked_flags();
    }
    host_call record;
    record.before = read_state();
#if defined(TESSOLAN_TEST_CATCHES_TRAPS)
    const int trap_signal = sigsetjmp(trap_return, 1);
    if (trap_signal == 0) {
        call();
    }
    record.after = read_state();
    record.trap_signal = trap_signal;
#else
    call();
    record.after = read_state();
#endif
    own.restore();
    return record;
}

// "" when the host got its environment back and nothing trapped.
std::string environment_problem(const host_call &r) {
    if (r.trap_signal != 0) {
        return "trapped (signal " + std::to_string(r.trap_signal) + ")";
    }
    if (!(r.after == r.before)) {
        return "environment before the call {" + to_string(r.before) + "}, after {" + to_string(r.after) + "}";
    }
    return "";
}

const char *to_string(flags_before flags) { return flags == flags_before::clear ? "flags clear" : "flags set"; }

// Values a flushing, trapping, default-NaN, rounding or narrowing host
// would change: subnormals of both signs and at both ends, signalling NaNs
// with payloads (the largest among them, one short of the quiet bit),
// quiet NaNs with payloads and signs, zeros of both signs, infinities, the
// extremes of the normal range, and 0.1, whose 53-bit significand shows any
// rounding to fewer bits.
const std::vector<std::uint64_t> &delicate_values() {
    static const std::vector<std::uint64_t> values = {
        0x0000000000000001ULL, 0x000FFFFFFFFFFFFFULL, 0x8000000000000001ULL, 0x800FFFFFFFFFFFFFULL,
        0x7FF0000000000001ULL, 0x7FF4000000000ABCULL, 0x7FF7FFFFFFFFFFFFULL, 0xFFF000000000DEADULL,
        0xFFF7FFFFFFFFFFFFULL, 0x7FF8000000000123ULL, 0xFFF8000000000000ULL, 0x7FFFFFFFFFFFFFFFULL,
        0x0000000000000000ULL, 0x8000000000000000ULL, 0x7FF0000000000000ULL, 0xFFF0000000000000ULL,
        0x0010000000000000ULL, 0x7FEFFFFFFFFFFFFFULL, 0x3FB999999999999AULL, 0xBFF8000000000000ULL};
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

struct mapping_case {
    std::string name;
    double mode;
    double block_length;
    double block_count;
};

// Each mapping at 6, 16, 17 and 4096 elements: one-to-one (and a mode
// that acts as it), broadcast, and block fill with short and long blocks.
std::vector<mapping_case> mapping_cases() {
    std::vector<mapping_case> cases;
    const auto add = [&](const char *name, double mode, double length, double count) {
        cases.push_back({std::string(name) + " " + std::to_string(static_cast<int>(count)) + " x " +
                             std::to_string(static_cast<int>(length)),
                         mode, length, count});
    };
    for (const double n : {6.0, 16.0, 17.0, 4096.0}) {
        add("one-to-one", 0, n, 1);
        add("mode 7", 7, n, 1);
        add("broadcast", 2, n, 1);
        add("block fill", 1, 1, n);
        add("block fill", 1, n, 1);
    }
    // Every few-element count of each mapping, from the plan's size classes.
    for (const std::array<double, 3> &params : size_class_shapes()) {
        add(params[0] == 0.0 ? "one-to-one" : params[0] == 2.0 ? "broadcast" : "block fill", params[0], params[1],
            params[2]);
    }
    add("block fill", 1, 2, 2048);
    add("block fill", 1, 4, 1024);
    add("block fill", 1, 8, 512);
    add("block fill", 1, 64, 64);
#if defined(__x86_64__) || defined(_M_X64)
    // Beyond the cache, where the kernels stream their stores.
    add("one-to-one", 0, (1 << 21) + 5, 1);
    add("broadcast", 2, (1 << 21) + 5, 1);
#endif
    return cases;
}

class hostile_host : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(block_.open(built_library_path())) << block_.error(); }

    // Records a failure for a problem, naming where; the first few only.
    void report(const std::string &where, const std::string &problem) {
        if (!problem.empty() && ++failures_ <= 20) {
            ADD_FAILURE() << where << ": " << problem;
        }
    }

    loaded_block block_;
    trap_catcher traps_;
    int failures_ = 0;
};

TEST_F(hostile_host, gets_exact_bits_and_its_environment_back_in_every_mapping_and_size) {
    const std::vector<std::uint64_t> &values = delicate_values();
    for (const host_setting &setting : settings_that_hold()) {
        for (const mapping_case &c : mapping_cases()) {
            const double params[3] = {c.mode, c.block_length, c.block_count};
            const model_footprint f = model_footprint_of(model_initialize(params));
            // In a small call every value takes every input position in turn.
            const std::size_t rotations = f.outputs <= 17 ? values.size() : 1;
            for (std::size_t r = 0; r < rotations; ++r) {
                guarded_array in(f.inputs);
                for (std::size_t i = 0; i < f.inputs; ++i) {
                    in.set_bits(i, values[(i + r) % values.size()]);
                }
                in.make_read_only();
                const std::vector<std::uint64_t> expected = model_outputs(params, in.data(), f.outputs);
                for (const flags_before flags : {flags_before::clear, flags_before::set}) {
                    if (f.outputs > 4096 && flags == flags_before::set) {
                        continue;
                    }
                    const std::string where = std::string(setting.name) + ", " + to_string(flags) + ", " + c.name +
                                              ", first value " + std::to_string(r);
                    guarded_array result(1);
                    const host_call init =
                        call_as_host(setting, flags, [&] { block_.initialize(params, result.data()); });
                    report(where + ", initialize", environment_problem(init));
                    if (init.trap_signal != 0) {
                        continue; // the settings stored are unknown
                    }
                    report(where + ", initialize's result",
                           difference(result.bits(), {bits_of(1.0)}));
                    guarded_array out(f.outputs);
                    report(where + ", update", environment_problem(call_as_host(setting, flags, [&] {
                               block_.update(in.data(), out.data());
                           })));
                    report(where, difference(out.bits(), expected));
                    report(where, out.slack_intact() ? "" : "wrote outside the output");
                }
            }
        }
    }
    EXPECT_EQ(failures_, 0);
}

// Parameters the conversion truncates or rejects: fractions, NaNs, the
// infinities, values beyond the 32-bit range, subnormals and -0.
TEST_F(hostile_host, initialize_converts_every_kind_of_parameter_exactly) {
    const double inf = from_bits(0x7FF0000000000000ULL);
    const double quiet_nan = from_bits(0x7FF8000000000000ULL);
    const double signalling_nan = from_bits(0x7FF0000000000001ULL);
    const double subnormal = from_bits(0x0000000000000001ULL);
    const double parameter_sets[][3] = {
        {2.5, 3.7, 1.9},        // broadcast of 3
        {1.5, 2.9, 3.2},        // block fill 3 x 2
        {1.99, 3.5, 2.999},     // block fill 2 x 3
        {-2.5, 6.99, 1.0},      // mode -2: one-to-one 6
        {0.999, 16.5, -0.0},    // no elements
        {quiet_nan, 4.5, 1.0},  // mode INT32_MIN: one-to-one 4
        {signalling_nan, 5.0, 1.0},
        {1.0, quiet_nan, 2.0},
        {1.0, 3.0, signalling_nan},
        {0.0, inf, 1.0},
        {2.0, -inf, 1.0},
        {inf, 6.0, 1.0},
        {0.0, 1e12, 1.0},
        {1e12, 6.0, 1.0},
        {-1e12, 2.0, 3.0},
        {2147483648.5, 6.0, 1.0},
        {subnormal, 6.0, -subnormal},
        {-0.0, 6.0, 1.0},
    };
    guarded_array in(6);
    for (std::size_t i = 0; i < 6; ++i) {
        in.set_bits(i, delicate_values()[i]);
    }
    in.make_read_only();
    for (const host_setting &setting : settings_that_hold()) {
        for (const auto &set : parameter_sets) {
            guarded_array params(3);
            for (std::size_t i = 0; i < 3; ++i) {
                params.set_bits(i, bits_of(set[i]));
            }
            params.make_read_only();
            const model_footprint f = model_footprint_of(model_initialize(params.data()));
            const std::vector<std::uint64_t> expected = model_outputs(params.data(), in.data(), f.outputs);
            for (const flags_before flags : {flags_before::clear, flags_before::set}) {
                char where[200];
                std::snprintf(where, sizeof where, "%s, %s, parameters %.17g %.17g %.17g", setting.name,
                              to_string(flags), set[0], set[1], set[2]);
                guarded_array result(1);
                const host_call init =
                    call_as_host(setting, flags, [&] { block_.initialize(params.data(), result.data()); });
                report(std::string(where) + ", initialize", environment_problem(init));
                if (init.trap_signal != 0) {
                    continue; // the settings stored are unknown
                }
                report(where, difference(result.bits(), {bits_of(1.0)}));
                // What update then writes shows the settings initialize
                // stored; an output of no elements sits against its guard.
                guarded_array out(f.outputs);
                report(std::string(where) + ", update", environment_problem(call_as_host(setting, flags, [&] {
                           block_.update(in.data(), out.data());
                       })));
                report(where, difference(out.bits(), expected));
                report(where, out.slack_intact() ? "" : "wrote outside the output");
            }
        }
    }
    EXPECT_EQ(failures_, 0);
}

// Loading and unloading run none of the block's code on the host's
// environment either.
TEST_F(hostile_host, loading_and_unloading_leave_the_environment_alone) {
    const host_setting all{"every setting at once", every_setting_at_once};
    for (const flags_before flags : {flags_before::clear, flags_before::set}) {
        loaded_block block;
        bool opened = false;
        report(std::string("loading, ") + to_string(flags), environment_problem(call_as_host(all, flags, [&] {
                   opened = block.open(built_library_path());
               })));
        ASSERT_TRUE(opened) << block.error();
        report(std::string("unloading, ") + to_string(flags),
               environment_problem(call_as_host(all, flags, [&] { block.close(); })));
    }
    EXPECT_EQ(failures_, 0);
}

} // namespace
} // namespace tessolan_test
