// SPDX-License-Identifier: MIT
// Fuzz input bytes read as numbers: each number is taken from the end of
// the input, most significant byte first, with as many bytes as its range
// needs, and reduced into that range; an exhausted input gives the lowest
// value: the encoding of libFuzzer's FuzzedDataProvider, which the corpus
// was first written for. make_seed_corpus.py writes seeds in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace tessolan_test {

class fuzz_input {
public:
    fuzz_input(const std::uint8_t *data, std::size_t size) : data_(data), remaining_(size) {}

    std::size_t remaining_bytes() const { return remaining_; }

    template <class T> T integer_in_range(T low, T high) {
        if (low > high) {
            std::abort();
        }
        const std::uint64_t range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        std::uint64_t result = 0;
        std::size_t bits_taken = 0;
        while (bits_taken < sizeof(T) * 8 && (range >> bits_taken) > 0 && remaining_ != 0) {
            --remaining_;
            result = (result << 8) | data_[remaining_];
            bits_taken += 8;
        }
        if (range != std::numeric_limits<std::uint64_t>::max()) {
            result = result % (range + 1);
        }
        return static_cast<T>(static_cast<std::uint64_t>(low) + result);
    }

    template <class T> T integer() {
        return integer_in_range<T>(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }

    bool flag() { return (integer<std::uint8_t>() & 1) != 0; }

private:
    const std::uint8_t *data_;
    std::size_t remaining_;
};

} // namespace tessolan_test
