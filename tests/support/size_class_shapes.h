// SPDX-License-Identifier: MIT
// Settings taken from the update plan's size classes (core/size_classes.h)
// rather than listed by hand: every count of a few elements in each
// mapping, on both sides of the class limits, so that a test that runs
// them reaches each few-element writer, and the first count past them.
// A changed limit moves the settings with it.
#pragma once

#include "core/size_classes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tessolan_test {

// {mode, block_length, block_count} for: one-to-one (mode 0) and broadcast
// (mode 2) of 1 .. inline_elements + 1 outputs; block fill (mode 1) of
// every length and count whose product is at most inline_elements, blocks
// of one included, and for each length the first count beyond.
inline std::vector<std::array<double, 3>> size_class_shapes() {
    constexpr std::size_t most = tessolan::inline_elements;
    std::vector<std::array<double, 3>> shapes;
    for (std::size_t n = 1; n <= most + 1; ++n) {
        shapes.push_back({0.0, static_cast<double>(n), 1.0});
        shapes.push_back({2.0, static_cast<double>(n), 1.0});
    }
    for (std::size_t length = 1; length <= most + 1; ++length) {
        for (std::size_t count = 1; (count - 1) * length <= most; ++count) {
            shapes.push_back({1.0, static_cast<double>(length), static_cast<double>(count)});
        }
    }
    return shapes;
}

} // namespace tessolan_test
