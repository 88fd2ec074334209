// SPDX-License-Identifier: MIT
// An array of doubles at a chosen distance past a 4 KiB page boundary, so
// that every benchmark process places its arrays alike: outputs start on a
// page (64-byte aligned) or 16 or 8 bytes past it (the alignments malloc and
// a double guarantee), inputs half a page further on so that input and
// output addresses never alias modulo 4 KiB by accident of placement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tessolan_bench {

inline constexpr std::size_t page_bytes = 4096;
inline constexpr std::size_t input_page_offset = page_bytes / 2;

class placed_array {
public:
    // count doubles, offset bytes past a page boundary, every byte written
    // once so that no page fault lands inside a timed loop.
    placed_array(std::size_t count, std::size_t offset)
        : storage_(std::malloc(count * sizeof(double) + offset + page_bytes)), count_(count) {
        if (storage_ == nullptr) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(storage_);
        const std::uintptr_t page = (start + page_bytes - 1) / page_bytes * page_bytes;
        data_ = reinterpret_cast<double *>(page + offset);
        for (std::size_t i = 0; i < count; ++i) {
            data_[i] = 0.5 + static_cast<double>(i % 1024);
        }
    }
    placed_array(const placed_array &) = delete;
    placed_array &operator=(const placed_array &) = delete;
    ~placed_array() { std::free(storage_); }

    double *data() { return data_; }
    std::size_t size() const { return count_; }

private:
    void *storage_;
    double *data_ = nullptr;
    std::size_t count_;
};

} // namespace tessolan_bench
