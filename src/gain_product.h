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

#elif defined(__i386__) && !defined(__SSE2_MATH__) && (defined(__GNUC__) || defined(__clang__))

// On 32-bit x86 without SSE2 arithmetic the product is formed by the x87
// unit, at the precision the host last set in its control word. A host
// that chose 24-bit precision (some graphics hosts do) would have every
// value rounded to single precision; 53 and 64 bits give the exact product.
// So under 24 bits the multiply alone runs at 53 bits, in one asm statement
// so that no compiler moves it out from between the two control-word loads,
// and the host's word is restored at once.
inline double times_gain(double value, double widened) {
    constexpr unsigned short at_least_double = 0x0200; // precision field 10 (53 bits) or 11 (64 bits)
    unsigned short host = 0;
    __asm__ volatile("fnstcw %0" : "=m"(host));
    if ((host & at_least_double) != 0) {
        return value * widened;
    }
    const unsigned short wider = static_cast<unsigned short>(host | at_least_double);
    double product = 0.0;
    __asm__ volatile("fldcw %[wider]\n\t"
                     "fmull %[widened]\n\t"
                     "fldcw %[host]"
                     : "=t"(product)
                     : "0"(value), [widened] "m"(widened), [wider] "m"(wider), [host] "m"(host));
    return product;
}

#else

// value times the widened gain, rounded to double: a real multiplication,
// so that a signalling NaN comes out quiet.
inline double times_gain(double value, double widened) { return value * widened; }

#endif

} // namespace tessolan
