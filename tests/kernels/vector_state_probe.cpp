// SPDX-License-Identifier: MIT
// Built without any AVX option (see tests/CMakeLists.txt), so that the
// only code between the clearing and the reading is the call under test.
#include "vector_state_probe.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TESSOLAN_TEST_X86 1
#endif

namespace tessolan_test {

#if defined(TESSOLAN_TEST_X86)

namespace {

std::uint64_t extended_control_register(unsigned index) {
    unsigned eax = 0;
    unsigned edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
    return (std::uint64_t{edx} << 32) | eax;
}

bool has_avx() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1U << 27)) != 0 && (ecx & (1U << 28)) != 0;
}

} // namespace

bool vector_state_readable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!has_avx() || __get_cpuid_max(0, nullptr) < 0xD) {
        return false;
    }
    __cpuid_count(0xD, 1, eax, ebx, ecx, edx);
    return (eax & (1U << 2)) != 0;
}

[[gnu::noinline]] std::uint64_t vector_state_after(void (*call)(void *), void *context) {
    // The harness (and the C library under it) may have left the upper
    // halves in use; start from clean, so that what is read is the call's.
    __asm__ volatile("vzeroupper" ::: "memory");
    call(context);
    return extended_control_register(1);
}

#else

bool vector_state_readable() { return false; }

std::uint64_t vector_state_after(void (*call)(void *), void *context) {
    call(context);
    return 0;
}

#endif

} // namespace tessolan_test
