// SPDX-License-Identifier: MIT
// A fixed table of calls and the exact bits they write, as text: the same
// on every platform for the same library, so that two ways of running one
// file (a system's loader, the image loader) can be compared byte for byte.
// It takes every few-element shape of the update plan with the bit-exact
// doubles as inputs, longer calls of each mapping, the overlapping layouts,
// parameters the conversion truncates or rejects, and an update before the
// first initialize.
#pragma once

#include "bit_exact_doubles.h"
#include "overlap_layouts.h"
#include "size_class_shapes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tessolan_test {

// The most any case reads or writes.
inline constexpr std::size_t block_case_elements = 1200;

inline std::vector<std::array<double, 3>> block_case_parameters() {
    std::vector<std::array<double, 3>> cases = size_class_shapes();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double n : {17.0, 100.0, 1000.0}) {
        cases.push_back({0, n, 1});
        cases.push_back({7, n, 1});
        cases.push_back({2, n, 1});
    }
    for (const double length : {2.0, 3.0, 4.0, 5.0, 8.0, 9.0, 16.0, 17.0, 64.0}) {
        cases.push_back({1, length, 1000 / length});
    }
    const std::array<double, 3> converted[] = {
        {1.9, 2.7, 3.2}, {-1.5, 2, 2}, {2.99, 2, 2}, {nan, 4, 1}, {inf, 3, 1}, {4294967297.0, 1, 2},
        {2, -2, -3},     {0, -2, -3},  {1, -2, -3},  {2, 65537, 65537}, {0, 1e12, 2}, {1, nan, 2}, {-0.0, 5, 1},
    };
    cases.insert(cases.end(), std::begin(converted), std::end(converted));
    return cases;
}

// Every case's outputs as one line of hexadecimal bits each.
template <class Block>
std::string block_case_outputs(const Block &block) {
    std::string text;
    char word[24];
    const auto append = [&](const std::vector<double> &values) {
        for (const double &value : values) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            std::snprintf(word, sizeof word, " %016llx", static_cast<unsigned long long>(bits));
            text += word;
        }
        text += '\n';
    };
    constexpr std::uint64_t untouched = 0x5A5A5A5A5A5A5A5AULL;
    double untouched_value = 0;
    std::memcpy(&untouched_value, &untouched, sizeof untouched_value);
    const std::size_t values = std::size(bit_exact_doubles);

    // Before the first initialize: nothing written.
    std::vector<double> in(block_case_elements), out(block_case_elements, untouched_value);
    block.update(in.data(), out.data());
    text += "before initialize:";
    append(out);

    for (const std::array<double, 3> &params : block_case_parameters()) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            std::memcpy(&in[i], &bit_exact_doubles[i % values].in, sizeof in[i]);
        }
        out.assign(block_case_elements, untouched_value);
        double result = 0;
        block.initialize(params.data(), &result);
        block.update(in.data(), out.data());
        std::uint64_t result_bits = 0;
        std::memcpy(&result_bits, &result, sizeof result_bits);
        std::snprintf(word, sizeof word, "%016llx", static_cast<unsigned long long>(result_bits));
        text += std::string("result ") + word + ", outputs:";
        append(out);
    }
    for (const overlap_layout &layout : overlap_layouts) {
        std::vector<double> buffer(2 * block_case_elements);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            std::memcpy(&buffer[i], &bit_exact_doubles[i % values].in, sizeof buffer[i]);
        }
        double result = 0;
        block.initialize(layout.params.data(), &result);
        block.update(buffer.data() + layout.input_offset, buffer.data() + layout.output_offset);
        text += std::string(layout.name) + ":";
        append(buffer);
    }
    return text;
}

} // namespace tessolan_test
