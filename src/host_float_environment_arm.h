// SPDX-License-Identifier: MIT
// host_float_environment on ARM: FPCR on 64-bit ARM, FPSCR on 32-bit ARM
// with hardware floating point. Both hold the same settings at the same
// bits; FPSCR also holds the sticky exception flags, which FPCR leaves to
// FPSR.
#pragma once

#include <cstdint>

namespace tessolan {

namespace arm_float_control {

#if defined(__aarch64__)
using word = std::uint64_t;
#else
using word = std::uint32_t;
#endif

inline constexpr word flush_inputs_to_zero = word{1} << 0; // FIZ (64-bit only, where implemented)
inline constexpr word invalid_trap = word{1} << 8;
inline constexpr word underflow_trap = word{1} << 11;
inline constexpr word input_denormal_trap = word{1} << 15;
inline constexpr word flush_to_zero = word{1} << 24;
inline constexpr word default_nan = word{1} << 25;

// Flushing would turn subnormals into zeros, default NaN would replace
// every NaN's sign and payload, and the traps are the exceptions x * 1.0
// can raise. Rounding direction cannot change an exact product.
#if defined(__aarch64__)
inline constexpr word unsafe = flush_inputs_to_zero | invalid_trap | underflow_trap | input_denormal_trap |
                               flush_to_zero | default_nan;
#else
inline constexpr word unsafe = invalid_trap | underflow_trap | input_denormal_trap | flush_to_zero | default_nan;
// FPSCR's cumulative flags: IOC, DZC, OFC, UFC, IXC, IDC and QC.
inline constexpr word exception_flags = 0x0800009F;
#endif

constexpr bool changes_results(word host) { return (host & unsafe) != 0; }

constexpr word for_call(word host) { return host & ~unsafe; }

// The "memory" clobbers keep every load and store of the call, and with
// them every product, between the reads and writes of the register.
inline word read() {
    word value = 0;
#if defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
#else
    __asm__ volatile("vmrs %0, fpscr" : "=r"(value) : : "memory");
#endif
    return value;
}

inline void write(word value) {
#if defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory");
#else
    __asm__ volatile("vmsr fpscr, %0" : : "r"(value) : "memory");
#endif
}

// The host's setting with the flags as they stand after the call.
inline word restored(word host) {
#if defined(__aarch64__)
    return host;
#else
    return (host & ~exception_flags) | (read() & exception_flags);
#endif
}

} // namespace arm_float_control

class host_float_environment {
public:
    // Default NaN mode changes quiet NaNs too: the register is read whatever
    // the inputs.
    static constexpr bool idle_for_ordinary_inputs = false;

    host_float_environment() : host_(arm_float_control::read()) {
        changed_ = arm_float_control::changes_results(host_);
        if (changed_) {
            arm_float_control::write(arm_float_control::for_call(host_));
        }
    }

    ~host_float_environment() {
        if (changed_) {
            arm_float_control::write(arm_float_control::restored(host_));
        }
    }

    host_float_environment(const host_float_environment &) = delete;
    host_float_environment &operator=(const host_float_environment &) = delete;

private:
    arm_float_control::word host_;
    bool changed_ = false;
};

} // namespace tessolan
