// SPDX-License-Identifier: MIT
// host_float_environment on x86: MXCSR, which governs SSE and AVX
// arithmetic, and on 32-bit x86 without SSE2 arithmetic also the x87
// control word, since the products are then formed on the x87 unit.
#pragma once

#include <cstdint>

#if defined(__i386__) && !defined(__SSE__)
#include "kernel_table.h"
#endif

namespace tessolan {

namespace mxcsr {

inline constexpr std::uint32_t exception_flags = 0x003F;
inline constexpr std::uint32_t denormals_are_zero = 0x0040;
inline constexpr std::uint32_t flush_to_zero = 0x8000;
// The exceptions x * 1.0 can raise, masked for the call: invalid (a
// signalling NaN), denormal operand and underflow (a subnormal; unmasked,
// underflow traps even on an exact tiny result).
inline constexpr std::uint32_t needed_masks = 0x0080 | 0x0100 | 0x0800;

constexpr bool changes_results(std::uint32_t host) {
    return (host & (flush_to_zero | denormals_are_zero)) != 0 || (host & needed_masks) != needed_masks;
}

constexpr std::uint32_t for_call(std::uint32_t host) {
    return (host & ~(flush_to_zero | denormals_are_zero)) | needed_masks;
}

// The host's control bits with the flags as they stand after the call. A
// flag left set under a cleared mask does not trap later: SSE raises an
// exception only at an instruction that detects it.
constexpr std::uint32_t restored(std::uint32_t host, std::uint32_t now) {
    return (host & ~exception_flags) | (now & exception_flags);
}

// The "memory" clobbers keep every load and store of the call, and with
// them every product, between the reads and writes of the register: the
// flags read at the end include those of the last product.
inline std::uint32_t read() {
    std::uint32_t value = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(value) : : "memory");
    return value;
}

inline void write(std::uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value) : "memory"); }

// Whether the block runs SSE code here at all: a 32-bit build without SSE
// arithmetic does so only through a vector kernel set, and the portable
// set, chosen where the processor has no SSE2, runs none.
inline bool present() {
#if defined(__x86_64__) || defined(__SSE__)
    return true;
#else
    return &chosen_kernel_set() != &portable_kernels;
#endif
}

} // namespace mxcsr

#if defined(__i386__) && !defined(__SSE2_MATH__)
#define TESSOLAN_GUARDS_X87 1

namespace x87 {

inline constexpr std::uint16_t exception_flags = 0x003F; // in the status word
inline constexpr std::uint16_t error_summary = 0x8080;   // status word B and ES
// Precision control 10 (53 bits) or 11 (64 bits): products of doubles by
// 1.0 are exact. 00 rounds them to 24 bits.
inline constexpr std::uint16_t double_precision = 0x0200;
// Invalid, denormal operand and underflow, as for MXCSR.
inline constexpr std::uint16_t needed_masks = 0x0001 | 0x0002 | 0x0010;

constexpr bool changes_results(std::uint16_t host) {
    return (host & double_precision) == 0 || (host & needed_masks) != needed_masks;
}

constexpr std::uint16_t for_call(std::uint16_t host) {
    return static_cast<std::uint16_t>(host | double_precision | needed_masks);
}

inline std::uint16_t read_control() {
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline std::uint16_t read_status() {
    std::uint16_t word = 0;
    __asm__ volatile("fnstsw %0" : "=m"(word) : : "memory");
    return word;
}

inline void write_control(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

// The x87 environment as FNSTENV stores it in 32-bit protected mode.
struct environment {
    std::uint16_t control;
    std::uint16_t unused0;
    std::uint16_t status;
    std::uint16_t unused1;
    std::uint16_t tags;
    std::uint16_t unused2;
    std::uint32_t instruction;
    std::uint32_t code_selector_and_opcode;
    std::uint32_t operand;
    std::uint32_t operand_selector;
};
static_assert(sizeof(environment) == 28);

// Puts the host's control word back. status_at_entry is the status word
// read before the call changed the control word.
inline void restore(std::uint16_t host, std::uint16_t status_at_entry) {
    const auto raised = static_cast<std::uint16_t>(read_status() & ~status_at_entry & exception_flags);
    const auto unmasked = static_cast<std::uint16_t>(raised & ~host);
    if (unmasked == 0) {
        write_control(host);
        return;
    }
    // A flag the call raised under a mask the host has cleared would trap at
    // the host's next x87 instruction, far from its cause: it is cleared.
    environment saved{};
    __asm__ volatile("fnstenv %0" : "=m"(saved) : : "memory");
    saved.status = static_cast<std::uint16_t>(saved.status & ~unmasked);
    if ((saved.status & ~host & exception_flags) == 0) {
        saved.status = static_cast<std::uint16_t>(saved.status & ~error_summary);
    }
    saved.control = host;
    __asm__ volatile("fldenv %0" : : "m"(saved) : "memory");
}

} // namespace x87

#endif

class host_float_environment {
public:
    // Whether, with no input subnormal or a signalling NaN
    // (float_inputs.h), the guard has nothing to do: true where the
    // products are SSE arithmetic, false where the x87 unit's precision
    // acts on every product.
#if defined(TESSOLAN_GUARDS_X87)
    static constexpr bool idle_for_ordinary_inputs = false;
#else
    static constexpr bool idle_for_ordinary_inputs = true;
#endif

    host_float_environment() {
        if (mxcsr::present()) {
            host_mxcsr_ = mxcsr::read();
            mxcsr_changed_ = mxcsr::changes_results(host_mxcsr_);
            if (mxcsr_changed_) {
                mxcsr::write(mxcsr::for_call(host_mxcsr_));
            }
        }
#if defined(TESSOLAN_GUARDS_X87)
        host_x87_ = x87::read_control();
        x87_changed_ = x87::changes_results(host_x87_);
        if (x87_changed_) {
            x87_status_at_entry_ = x87::read_status();
            x87::write_control(x87::for_call(host_x87_));
        }
#endif
    }

    ~host_float_environment() {
#if defined(TESSOLAN_GUARDS_X87)
        if (x87_changed_) {
            x87::restore(host_x87_, x87_status_at_entry_);
        }
#endif
        if (mxcsr_changed_) {
            mxcsr::write(mxcsr::restored(host_mxcsr_, mxcsr::read()));
        }
    }

    host_float_environment(const host_float_environment &) = delete;
    host_float_environment &operator=(const host_float_environment &) = delete;

private:
    std::uint32_t host_mxcsr_ = 0;
    bool mxcsr_changed_ = false;
#if defined(TESSOLAN_GUARDS_X87)
    std::uint16_t host_x87_ = 0;
    std::uint16_t x87_status_at_entry_ = 0;
    bool x87_changed_ = false;
#endif
};

} // namespace tessolan
