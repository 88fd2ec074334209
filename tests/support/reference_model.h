// SPDX-License-Identifier: MIT
// An independent model of the block, written from its contract rather than
// from the library's sources: the literal one-element-at-a-time algorithm,
// with the element count taken as an exact product. It says which elements
// a call reads and writes, and every bit it writes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessolan_test {

struct model_settings {
    std::int32_t mode = 0;
    std::int32_t block_length = 0;
    std::int32_t block_count = 0;
};

// Truncation toward zero; NaN, infinities and truncations outside the
// 32-bit range give the lowest 32-bit value.
inline std::int32_t model_to_setting(double value) {
    if (std::isnan(value) || std::isinf(value)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    const double truncated = std::trunc(value);
    if (truncated < -2147483648.0 || truncated > 2147483647.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(truncated);
}

inline model_settings model_initialize(const double *params) {
    return {model_to_setting(params[0]), model_to_setting(params[1]), model_to_setting(params[2])};
}

// How many leading input elements a call reads and output elements it writes.
struct model_footprint {
    std::size_t inputs = 0;
    std::size_t outputs = 0;
};

// block_count * block_length as an exact product when it lies within
// 1 .. 2^31-1, otherwise no elements.
inline std::size_t model_element_count(const model_settings &s) {
    const long long product = static_cast<long long>(s.block_count) * s.block_length;
    if (product < 1 || product > 2147483647LL) {
        return 0;
    }
    return static_cast<std::size_t>(product);
}

inline model_footprint model_footprint_of(const model_settings &s) {
    const std::size_t n = model_element_count(s);
    if (n == 0) {
        return {};
    }
    if (s.mode == 1) {
        if (s.block_count < 1 || s.block_length < 1) {
            return {};
        }
        return {static_cast<std::size_t>(s.block_count), n};
    }
    if (s.mode == 2) {
        return {1, n};
    }
    return {n, n};
}

// The quiet NaN that a multiplication makes of a signalling one, and every
// other value unchanged: what x * 1.0 gives, computed on the bits.
inline std::uint64_t model_times_gain(std::uint64_t bits) {
    constexpr std::uint64_t exponent = 0x7FF0000000000000ULL;
    constexpr std::uint64_t quiet = 0x0008000000000000ULL;
    constexpr std::uint64_t fraction = 0x000FFFFFFFFFFFFFULL;
    if ((bits & exponent) == exponent && (bits & fraction) != 0) {
        return bits | quiet;
    }
    return bits;
}

inline std::uint64_t model_load(const double *p) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, p, sizeof bits);
    return bits;
}

inline void model_store(double *p, std::uint64_t bits) { std::memcpy(p, &bits, sizeof bits); }

// Runs one update on real memory, one element at a time in ascending order,
// so that overlapping arrays behave as the contract says.
inline void model_update(const model_settings &s, const double *input, double *output) {
    const model_footprint f = model_footprint_of(s);
    if (f.outputs == 0) {
        return;
    }
    if (s.mode == 1) {
        const auto length = static_cast<std::size_t>(s.block_length);
        for (std::size_t i = 0; i < f.inputs; ++i) {
            const std::uint64_t v = model_times_gain(model_load(input + i));
            for (std::size_t k = 0; k < length; ++k) {
                model_store(output + i * length + k, v);
            }
        }
    } else if (s.mode == 2) {
        const std::uint64_t v = model_times_gain(model_load(input));
        for (std::size_t j = 0; j < f.outputs; ++j) {
            model_store(output + j, v);
        }
    } else {
        for (std::size_t j = 0; j < f.outputs; ++j) {
            model_store(output + j, model_times_gain(model_load(input + j)));
        }
    }
}

} // namespace tessolan_test
