// SPDX-License-Identifier: MIT
// Host arrays placed against inaccessible guard pages, so that any read or
// write beyond the elements a test allows crashes at the faulting access.
//
// Layout: [guard page][data pages][guard page]. The array's elements sit on
// one side (after them or before them) at a gap of 0 to 7 elements from
// that side's guard: at gap 0 the first stray access on that side faults,
// and the gaps together start the array at every position within a cache
// line. Every other double-sized slot of the data pages holds a canary: a
// signalling NaN that names the array and the slot. A multiplication turns
// a canary quiet, and a canary copied from anywhere else lands in a slot
// that holds a different one, so slack_intact() sees every stray write,
// whatever was written. An array of zero elements at gap 0 points straight
// at a guard page: any access at all crashes.
#pragma once

#include "support/value_bits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessolan_test {

enum class guard_side { after, before };

const char *to_string(guard_side side);

// Where an array sits: against which guard, and how many canary slots lie
// between its elements and that guard, plus 0 to 7 bytes more, which leave
// the elements off their 8-byte alignment (as 32-bit x86 lays out a double
// in a structure).
struct placement {
    guard_side side = guard_side::after;
    std::size_t gap = 0;
    std::size_t bytes = 0;
};

std::string to_string(placement where);

class guarded_array {
public:
    explicit guarded_array(std::size_t count, placement where = {});
    guarded_array(std::size_t count, guard_side side) : guarded_array(count, placement{side, 0}) {}
    explicit guarded_array(const std::vector<double> &values, placement where = {});
    guarded_array(const std::vector<double> &values, guard_side side) : guarded_array(values, placement{side, 0}) {}
    guarded_array(const guarded_array &) = delete;
    guarded_array &operator=(const guarded_array &) = delete;
    ~guarded_array();

    double *data() { return data_; }
    const double *data() const { return data_; }
    std::size_t size() const { return count_; }
    double &operator[](std::size_t i) { return data_[i]; }

    // Every element set to the same bit pattern. The elements of a new array
    // are zero.
    void fill_bits(std::uint64_t bits);
    void set_bits(std::size_t i, std::uint64_t bits);
    std::vector<std::uint64_t> bits() const;

    // Makes the data pages read-only (inputs and parameters).
    void make_read_only();

    // True when every canary slot around the elements holds its own canary.
    bool slack_intact() const;

private:
    std::uint64_t canary(std::size_t slot) const;
    // Canaries over [from, to) of the data pages, and whether they hold.
    void write_canaries(unsigned char *from, unsigned char *to);
    bool canaries_intact(const unsigned char *from, const unsigned char *to) const;

    std::size_t count_;
    std::size_t page_;
    std::size_t data_pages_;
    std::uint64_t serial_;
    unsigned char *region_ = nullptr;
    double *data_ = nullptr;
};

// An input and an output placement for one call.
struct placement_pair {
    placement input;
    placement output;
};

std::string to_string(const placement_pair &pair);

// Pairs that between them bring every head, body and tail of a mapping
// against a guard: every output placement with the input flush against
// either guard, and every other input placement with a varying output
// placement, so that input and output also meet at every relative offset.
const std::vector<placement_pair> &placement_pairs();

// Byte offsets below one element that this processor allows for a double,
// and pairs that place the input, the output or both at each of them, at
// both guards and every position in a cache line. Empty where the build
// checks alignment (the undefined-behaviour sanitizer) or the processor
// faults on it.
const std::vector<std::size_t> &byte_offsets();
const std::vector<placement_pair> &misaligned_placement_pairs();

} // namespace tessolan_test
