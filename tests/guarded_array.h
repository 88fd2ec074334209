// Host arrays placed against inaccessible guard pages, so that any read or
// write beyond the elements a test allows crashes at the faulting access.
//
// Layout: [guard page][data pages][guard page]. The array's elements sit
// flush against one guard (after them or before them) and the rest of the
// data pages holds a canary pattern, so a stray access on the far side is
// caught too, by slack_intact(). An array of zero elements points straight
// at a guard page: any access at all crashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessolan_test {

enum class guard_side { after, before };

const char *to_string(guard_side side);

class guarded_array {
public:
    explicit guarded_array(std::size_t count, guard_side side = guard_side::after);
    guarded_array(const std::vector<double> &values, guard_side side = guard_side::after);
    guarded_array(const guarded_array &) = delete;
    guarded_array &operator=(const guarded_array &) = delete;
    ~guarded_array();

    double *data() { return data_; }
    const double *data() const { return data_; }
    std::size_t size() const { return count_; }
    double &operator[](std::size_t i) { return data_[i]; }

    // Every element set to the same bit pattern.
    void fill_bits(std::uint64_t bits);
    void set_bits(std::size_t i, std::uint64_t bits);
    std::vector<std::uint64_t> bits() const;

    // Makes the data pages read-only (inputs and parameters).
    void make_read_only();

    // True when the canary bytes around the elements are unchanged.
    bool slack_intact() const;

private:
    std::size_t count_;
    std::size_t page_;
    std::size_t data_pages_;
    unsigned char *region_ = nullptr;
    double *data_ = nullptr;
};

std::uint64_t bits_of(double value);
double from_bits(std::uint64_t bits);

} // namespace tessolan_test
