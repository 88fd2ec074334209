// SPDX-License-Identifier: MIT
// Doubles as the bits the tests compare: exact, so that NaN payloads and
// -0.0 count, and equal where the values are.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tessolan_test {

inline std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double from_bits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::vector<std::uint64_t> bits_of(const std::vector<double> &values) {
    std::vector<std::uint64_t> result;
    result.reserve(values.size());
    for (double value : values) {
        result.push_back(bits_of(value));
    }
    return result;
}

} // namespace tessolan_test
