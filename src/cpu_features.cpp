/*
 * Turns CPUID and XCR0 bits into three flags and packs them into one atomic word, so later calls
 * only unpack it. Targets without x86 detection report every flag as false.
 */
#include "cpu_features.h"

#include <atomic>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TESSOLAN_X86_DETECTION 1
#endif

namespace tessolan {

namespace {

#if defined(TESSOLAN_X86_DETECTION)
// XGETBV with ECX zero reads XCR0; it faults unless OSXSAVE is set, so detect() tests that bit
// first.
unsigned long long extended_control_register_0() {
    unsigned eax = 0;
    unsigned edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

cpu_features detect() {
    cpu_features f{false, false, false};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    f.sse = (edx & (1U << 25)) != 0;
    const bool osxsave = (ecx & (1U << 27)) != 0;
    const bool avx = (ecx & (1U << 28)) != 0;
    if (!osxsave || !avx) {
        return f;
    }
    const unsigned long long xcr0 = extended_control_register_0();
    const bool ymm_saved = (xcr0 & 0x6) == 0x6;    // SSE and AVX state
    const bool zmm_saved = (xcr0 & 0xE6) == 0xE6;  // plus opmask and upper ZMM state
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    // An XCR0 of 0x7 passes the 0x6 mask but not 0xE6, so AVX2 can be granted while AVX-512 is
    // refused.
    f.avx2 = ymm_saved && (ebx & (1U << 5)) != 0;
    f.avx512 = f.avx2 && zmm_saved && (ebx & (1U << 16)) != 0;
    return f;
}
#else
cpu_features detect() { return {false, false, false}; }
#endif

// 0 until detected; then 1 | avx2 << 1 | avx512 << 2 | sse << 3.
constinit std::atomic<unsigned> cached{0};

} // namespace

cpu_features detected_cpu_features() {
    // Relaxed order suffices because this one word carries the whole result.
    unsigned bits = cached.load(std::memory_order_relaxed);
    if (bits == 0) {
        const cpu_features f = detect();
        // Bit 0 keeps a featureless result nonzero, so detection isn't repeated; SSE with AVX2
        // gives 1 + 2 + 8 = 11.
        bits = 1U | (f.avx2 ? 2U : 0U) | (f.avx512 ? 4U : 0U) | (f.sse ? 8U : 0U);
        cached.store(bits, std::memory_order_relaxed); // racing first calls store the same value
    }
    return {(bits & 8U) != 0, (bits & 2U) != 0, (bits & 4U) != 0};
}

} // namespace tessolan
