/*
 * Builds arrays of doubles straight on the system's page calls, so that page protection polices
 * access to them. The constructor reserves the whole region inaccessible, opens only the data
 * pages, fills them with the canary and then zeroes the elements; slack_intact() later compares
 * the bytes outside the elements with that canary. Bit patterns move by memcpy, which keeps NaN
 * payloads and the sign of zero. A refused mapping or protection change prints a message and
 * aborts.
 */
#include "guarded_array.h"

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

constexpr unsigned char canary = 0xA5;

std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

unsigned char *reserve(std::size_t bytes) {
#if defined(_WIN32)
    void *p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
    void *p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; converting it lets the check below serve both
    // platforms.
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
    // An array of zero elements has no data pages, so there is nothing to change.
    if (bytes == 0) {
        return;
    }
#if defined(_WIN32)
    const DWORD flags = how == access::none ? PAGE_NOACCESS : how == access::read ? PAGE_READONLY : PAGE_READWRITE;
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
    // MEM_RELEASE requires a size of 0 and the base address VirtualAlloc returned.
    VirtualFree(start, 0, MEM_RELEASE);
#else
    munmap(start, bytes);
#endif
}

} // namespace

const char *to_string(guard_side side) { return side == guard_side::after ? "guard_after" : "guard_before"; }

// Rounds up to whole pages: with 4096-byte pages, 513 elements take 4104 bytes and so 2 pages.
// page_ must stay declared before data_pages_, whose initializer uses it.
guarded_array::guarded_array(std::size_t count, guard_side side)
    : count_(count), page_(page_size()), data_pages_((count * sizeof(double) + page_ - 1) / page_) {
    const std::size_t data_bytes = data_pages_ * page_;
    region_ = reserve(data_bytes + 2 * page_);
    unsigned char *const first = region_ + page_;
    protect(first, data_bytes, access::read_write);
    std::memset(first, canary, data_bytes);
    // With one 4096-byte page, 3 elements placed after start at offset 4072 and end exactly at the
    // guard.
    unsigned char *const start = side == guard_side::after ? first + data_bytes - count * sizeof(double) : first;
    data_ = reinterpret_cast<double *>(start);
    std::memset(data_, 0, count * sizeof(double));
}

guarded_array::guarded_array(const std::vector<double> &values, guard_side side)
    : guarded_array(values.size(), side) {
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!values.empty()) {
        std::memcpy(data_, values.data(), values.size() * sizeof(double));
    }
}

guarded_array::~guarded_array() { release(region_, (data_pages_ + 2) * page_); }

void guarded_array::fill_bits(std::uint64_t bits) {
    for (std::size_t i = 0; i < count_; ++i) {
        std::memcpy(data_ + i, &bits, sizeof bits);
    }
}

void guarded_array::set_bits(std::size_t i, std::uint64_t bits) { std::memcpy(data_ + i, &bits, sizeof bits); }

std::vector<std::uint64_t> guarded_array::bits() const {
    std::vector<std::uint64_t> result(count_);
    if (count_ != 0) {
        std::memcpy(result.data(), data_, count_ * sizeof(double));
    }
    return result;
}

// Covers the slack too; bits() and slack_intact() still work afterwards, while set_bits() and
// fill_bits() on elements would crash.
void guarded_array::make_read_only() { protect(region_ + page_, data_pages_ * page_, access::read); }

bool guarded_array::slack_intact() const {
    const unsigned char *const first = region_ + page_;
    const unsigned char *const last = first + data_pages_ * page_;
    const auto *const begin = reinterpret_cast<const unsigned char *>(data_);
    const auto *const end = begin + count_ * sizeof(double);
    for (const unsigned char *p = first; p != last; ++p) {
        if ((p < begin || p >= end) && *p != canary) {
            return false;
        }
    }
    return true;
}

// Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, unlike ==.
std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double from_bits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace tessolan_test
