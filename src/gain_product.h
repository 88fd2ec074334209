// SPDX-License-Identifier: MIT
// The one product every written value goes through in portable code.
#pragma once

#if defined(__riscv)
#include <bit>
#include <cstdint>
#endif

namespace tessolan {

#if defined(__riscv)

// RISC-V's multiply returns its one canonical NaN for every NaN, losing the
// input's sign and payload (a host's missing-value marker among them). So a
// NaN input is answered with its own quiet form, the same sign and payload
// with the quiet bit set, as other processors' multiply gives it; every
// other value is multiplied.
inline double times_gain(double value, double widened) {
    constexpr std::uint64_t magnitude = 0x7FFFFFFFFFFFFFFFULL;
    constexpr std::uint64_t infinity = 0x7FF0000000000000ULL;
    constexpr std::uint64_t quiet_bit = 0x0008000000000000ULL;
    const double product = value * widened;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & magnitude) > infinity ? std::bit_cast<double>(bits | quiet_bit) : product;
}

#else

// value times the widened gain, rounded to double: a real multiplication,
// so that a signalling NaN comes out quiet. The product is exact because the
// exported functions run under host_float_environment, which gives the x87
// unit at least 53 bits of precision and keeps subnormals and NaN payloads.
inline double times_gain(double value, double widened) { return value * widened; }

#endif

} // namespace tessolan
