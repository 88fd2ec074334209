// SPDX-License-Identifier: MIT
#include "support/guarded_array.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tessolan_test {

namespace {

// Maps a run of pages with an inaccessible page at each end, places an array of doubles against
// one of them, and fills the rest of the data pages with canaries. The constructor keeps a fixed
// order: reserve everything without access, open the data pages, place the elements, then write
// the canaries on both sides. slack_intact() later walks the same two ranges with the same canary
// formula, so writer and checker must change together. The functions at the end build placement
// lists for tests, on first use.
constexpr std::size_t slot = sizeof(double);
constexpr std::size_t huge_array_bytes = std::size_t{64} << 20;

std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Address space for the whole layout, inaccessible. Data pages are committed
// only as they are touched, so that a very large array that a test fills
// only partly costs only what it touches.
unsigned char *reserve(std::size_t bytes) {
#if defined(_WIN32)
    // Committed in the same call because VirtualProtect, which protect() relies on, changes only
    // committed pages.
    void *p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
#if defined(MAP_NORESERVE)
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#else
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
    void *p = mmap(nullptr, bytes, PROT_NONE, flags, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; turning it into null lets both platforms share
    // the check below.
    if (p == MAP_FAILED) {
        p = nullptr;
    }
#endif
    if (p == nullptr) {
        std::fprintf(stderr, "guarded_array: cannot map %zu bytes\n", bytes);
        std::abort();
    }
    return static_cast<unsigned char *>(p);
}

enum class access { none, read, read_write };

void protect(unsigned char *start, std::size_t bytes, access how) {
    // Zero elements with no gap and no extra bytes give zero data pages, so the constructor and
    // make_read_only() can both ask for an empty range.
    if (bytes == 0) {
        return;
    }
#if defined(_WIN32)
    const DWORD flags = how == access::none ? PAGE_NOACCESS : how == access::read ? PAGE_READONLY : PAGE_READWRITE;
    // VirtualProtect fails without a place to store the previous protection, even though it goes
    // unused here.
    DWORD old = 0;
    const bool ok = VirtualProtect(start, bytes, flags, &old) != 0;
#else
    const int flags = how == access::none ? PROT_NONE : how == access::read ? PROT_READ : PROT_READ | PROT_WRITE;
    const bool ok = mprotect(start, bytes, flags) == 0;
#endif
    if (!ok) {
        std::fprintf(stderr, "guarded_array: cannot protect pages\n");
        std::abort();
    }
}

void release(unsigned char *start, std::size_t bytes) {
#if defined(_WIN32)
    (void)bytes;
    // MEM_RELEASE requires size 0 and the exact address VirtualAlloc returned, so start must be
    // the base of the region, not the first data page.
    VirtualFree(start, 0, MEM_RELEASE);
#else
    munmap(start, bytes);
#endif
}

// Copied as an integer, never as a double, since a floating-point load can turn a signalling NaN
// quiet and change the bits being compared.
std::uint64_t load_slot(const unsigned char *p) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, p, sizeof bits);
    return bits;
}

void store_slot(unsigned char *p, std::uint64_t bits) { std::memcpy(p, &bits, sizeof bits); }

// Each array's canaries carry a number of their own.
std::atomic<std::uint64_t> arrays_made{0};

} // namespace

const char *to_string(guard_side side) { return side == guard_side::after ? "guard_after" : "guard_before"; }

// Side after, gap 3 and 4 bytes give "guard_after_gap_3_and_4_bytes"; the bytes part is left out
// at zero.
std::string to_string(placement where) {
    std::string text = std::string(to_string(where.side)) + "_gap_" + std::to_string(where.gap);
    if (where.bytes != 0) {
        text += "_and_" + std::to_string(where.bytes) + "_bytes";
    }
    return text;
}

std::string to_string(const placement_pair &pair) {
    return "input " + to_string(pair.input) + ", output " + to_string(pair.output);
}

// data_pages_ is computed from page_, so page_ must stay declared before it in the class. The sum
// rounds up to whole pages: with 4096-byte pages, 512 elements fill one page exactly, and a gap of
// 1 makes it two. Relaxed order is enough for the serial, which only has to be unique.
guarded_array::guarded_array(std::size_t count, placement where)
    : count_(count), page_(page_size()),
      data_pages_(((count + where.gap) * slot + where.bytes + page_ - 1) / page_),
      serial_(arrays_made.fetch_add(1, std::memory_order_relaxed)) {
    const std::size_t data_bytes = data_pages_ * page_;
    region_ = reserve(data_bytes + 2 * page_);
    unsigned char *const first = region_ + page_;
    protect(first, data_bytes, access::read_write);
#if defined(MADV_HUGEPAGE)
    // Very large arrays on huge pages where the system offers them: filling
    // 16 GiB takes millions of faults on small pages.
    if (data_bytes >= huge_array_bytes) {
        madvise(first, data_bytes, MADV_HUGEPAGE);
    }
#endif
    const std::size_t slack = where.gap * slot + where.bytes;
    // For 10 elements at gap 3 in one 4096-byte page, side after starts them at 4096 - 80 - 24 =
    // 3992, leaving 24 bytes before the guard; side before starts them at 24.
    unsigned char *const start =
        where.side == guard_side::after ? first + data_bytes - count * slot - slack : first + slack;
    data_ = reinterpret_cast<double *>(start);
    // Canaries in the slack only: the elements start as zero, as mapped.
    write_canaries(first, start);
    write_canaries(start + count * slot, first + data_bytes);
}

// Whole slots where the range covers them, single bytes of the slot's canary
// where an array off its alignment cuts one.
void guarded_array::write_canaries(unsigned char *from, unsigned char *to) {
    const unsigned char *const first = region_ + page_;
    for (unsigned char *p = from; p != to;) {
        const std::size_t offset = static_cast<std::size_t>(p - first);
        const std::uint64_t bits = canary(offset / slot);
        // The offset counts from the first data page, not from the range's start, so both ranges
        // share one slot grid. With 10 elements, side before and 4 bytes, the first range is bytes
        // 0 to 3 of slot 0, written singly; the second starts at 84, writes four single bytes,
        // then whole slots from 88.
        if (offset % slot == 0 && to - p >= static_cast<std::ptrdiff_t>(slot)) {
            store_slot(p, bits);
            p += slot;
        } else {
            unsigned char bytes[slot];
            std::memcpy(bytes, &bits, slot);
            *p++ = bytes[offset % slot];
        }
    }
}

bool guarded_array::canaries_intact(const unsigned char *from, const unsigned char *to) const {
    const unsigned char *const first = region_ + page_;
    for (const unsigned char *p = from; p != to;) {
        const std::size_t offset = static_cast<std::size_t>(p - first);
        const std::uint64_t bits = canary(offset / slot);
        if (offset % slot == 0 && to - p >= static_cast<std::ptrdiff_t>(slot)) {
            if (load_slot(p) != bits) {
                return false;
            }
            p += slot;
        } else {
            // Taking the bytes from memory order makes a cut slot match a whole-slot store on
            // either byte order. The slot's remaining bytes belong to an element and are not
            // compared.
            unsigned char bytes[slot];
            std::memcpy(bytes, &bits, slot);
            if (*p++ != bytes[offset % slot]) {
                return false;
            }
        }
    }
    return true;
}

guarded_array::guarded_array(const std::vector<double> &values, placement where)
    : guarded_array(values.size(), where) {
    // An empty vector may return a null data(), which memcpy does not accept even for zero bytes.
    if (!values.empty()) {
        std::memcpy(data_, values.data(), values.size() * sizeof(double));
    }
}

guarded_array::~guarded_array() { release(region_, (data_pages_ + 2) * page_); }

// A signalling NaN (quiet bit clear, payload never zero) holding the array's
// number and the slot's index within the data pages.
std::uint64_t guarded_array::canary(std::size_t index) const {
    // The index fills bits 0 to 23 and the serial bits 24 to 49, below the fixed bit 50 that keeps
    // the payload nonzero. Serial 2, slot 5 gives 0x7FF4000002000005. Indexes repeat after 2^24
    // slots, which is 128 MiB of data pages.
    return 0x7FF4000000000000ULL | (serial_ & 0x3FFFFFFULL) << 24 | (static_cast<std::uint64_t>(index) & 0xFFFFFFULL);
}

void guarded_array::fill_bits(std::uint64_t bits) {
    for (std::size_t i = 0; i < count_; ++i) {
        std::memcpy(data_ + i, &bits, sizeof bits);
    }
}

// There is no range check: i must be below size(), or the write lands on a canary or a guard page.
void guarded_array::set_bits(std::size_t i, std::uint64_t bits) { std::memcpy(data_ + i, &bits, sizeof bits); }

std::vector<std::uint64_t> guarded_array::bits() const {
    std::vector<std::uint64_t> result(count_);
    if (count_ != 0) {
        std::memcpy(result.data(), data_, count_ * sizeof(double));
    }
    return result;
}

// Covers the canaries too, as they share these pages. Later fill_bits() or set_bits() calls on
// elements fault, while bits() and slack_intact() still work.
void guarded_array::make_read_only() { protect(region_ + page_, data_pages_ * page_, access::read); }

bool guarded_array::slack_intact() const {
    const unsigned char *const first = region_ + page_;
    const auto *const begin = reinterpret_cast<const unsigned char *>(data_);
    return canaries_intact(first, begin) && canaries_intact(begin + count_ * slot, first + data_pages_ * page_);
}

const std::vector<placement_pair> &placement_pairs() {
    static const std::vector<placement_pair> pairs = [] {
        std::vector<placement_pair> result;
        for (guard_side input_side : {guard_side::after, guard_side::before}) {
            for (guard_side output_side : {guard_side::after, guard_side::before}) {
                for (std::size_t gap = 0; gap < 8; ++gap) {
                    // Two input sides, two output sides and eight gaps make 32 pairs, with the
                    // input at gap 0.
                    result.push_back({{input_side, 0}, {output_side, gap}});
                }
            }
        }
        for (std::size_t gap = 1; gap < 8; ++gap) {
            // Starts at gap 1 because the loops above cover input gap 0. The odd multipliers give
            // a different output gap for each input gap: at gap 3 they yield 9 % 8 = 1 and 16 % 8
            // = 0.
            result.push_back({{guard_side::after, gap}, {guard_side::before, (3 * gap) % 8}});
            result.push_back({{guard_side::before, gap}, {guard_side::after, (5 * gap + 1) % 8}});
        }
        return result;
    }();
    return pairs;
}

const std::vector<std::size_t> &byte_offsets() {
#if defined(TESSOLAN_TEST_ALIGNMENT_CHECKED)
    static const std::vector<std::size_t> offsets;
#elif defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    static const std::vector<std::size_t> offsets{4, 1};
#elif defined(__aarch64__)
    static const std::vector<std::size_t> offsets{4};
#else
    static const std::vector<std::size_t> offsets;
#endif
    return offsets;
}

const std::vector<placement_pair> &misaligned_placement_pairs() {
    static const std::vector<placement_pair> pairs = [] {
        std::vector<placement_pair> result;
        for (std::size_t bytes : byte_offsets()) {
            for (guard_side input_side : {guard_side::after, guard_side::before}) {
                for (guard_side output_side : {guard_side::after, guard_side::before}) {
                    // At gap 0, exactly one of the two arrays is off its alignment in each of
                    // these pairs.
                    result.push_back({{input_side, 0, bytes}, {output_side, 0, 0}});
                    result.push_back({{input_side, 0, 0}, {output_side, 0, bytes}});
                }
            }
            for (std::size_t gap = 0; gap < 8; ++gap) {
                // Here both arrays are shifted, and in the next line only the output. Each byte
                // offset adds 8 + 16 = 24 pairs, so an empty offset list yields none.
                result.push_back({{guard_side::after, (5 * gap + 2) % 8, bytes}, {guard_side::before, gap, bytes}});
                result.push_back({{guard_side::before, (3 * gap + 1) % 8, 0}, {guard_side::after, gap, bytes}});
            }
        }
        return result;
    }();
    return pairs;
}

} // namespace tessolan_test
