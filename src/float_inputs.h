// Whether a call's inputs are values on which the host's floating-point
// settings can act.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessolan {

// Whether any of input[0 .. count-1] is subnormal or a signalling NaN, found
// with integer operations alone. On SSE, x * 1.0 of any other value is x
// exactly (a quiet NaN unchanged) and raises nothing whatever MXCSR holds:
// flushing, denormals-are-zero and the exception masks act only on
// subnormal operands and results and on signalling NaNs. A product of such
// a value is again such a value, so re-reading outputs through overlapping
// arrays keeps it true.
inline bool any_subnormal_or_signalling_nan(const double *input, std::size_t count) {
    constexpr std::uint64_t magnitude = 0x7FFFFFFFFFFFFFFFULL;
    constexpr std::uint64_t largest_subnormal = 0x000FFFFFFFFFFFFFULL;
    constexpr std::uint64_t smallest_signalling = 0x7FF0000000000001ULL; // just above infinity
    constexpr std::uint64_t signalling_span = 0x0007FFFFFFFFFFFFULL;    // up to the quiet bit
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t m = std::bit_cast<std::uint64_t>(input[i]) & magnitude;
        // Unsigned wrap-around puts zero and everything below each range above it.
        if ((m - 1) < largest_subnormal || (m - smallest_signalling) < signalling_span) {
            return true;
        }
    }
    return false;
}

} // namespace tessolan
