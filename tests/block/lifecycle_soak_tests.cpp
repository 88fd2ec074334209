// SPDX-License-Identifier: MIT
// Load and unload, over and over, as a host that opens a block per run
// does: every load starts from zero settings and memory does not grow.
#include "support/guarded_array.h"
#include "loaded_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSOLAN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSOLAN_TEST_SANITIZED 1
#endif
#endif

namespace tessolan_test {
namespace {

#if defined(TESSOLAN_TEST_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Resident memory in bytes, or 0 where it cannot be read.
long resident_bytes() {
#if defined(__linux__)
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
#else
    return 0;
#endif
}

// Under valgrind or an emulator (qemu-user, which the build marks) the
// process's resident size tracks their own bookkeeping, not the library's;
// valgrind's preload library gives it away.
bool under_valgrind_or_emulator() {
    const char *preload = std::getenv("LD_PRELOAD");
    return (preload != nullptr && std::string(preload).find("valgrind") != std::string::npos) ||
           std::getenv("TESSOLAN_TEST_EMULATED") != nullptr;
}


void cycle(const std::string &path, guarded_array &nothing_in, guarded_array &nothing_out, guarded_array &params,
           guarded_array &out) {
    loaded_block block;
    ASSERT_TRUE(block.open(path)) << block.error();
    block.update(nothing_in.data(), nothing_out.data()); // zero settings: touches nothing
    double result = 0.0;
    block.initialize(params.data(), &result);
    ASSERT_EQ(result, 1.0);
    const double input = 2.5;
    block.update(&input, out.data());
    ASSERT_EQ(out[out.size() - 1], 2.5);
    block.close();
}

TEST(soak, load_initialize_update_unload_ten_thousand_times) {
    const std::string path = built_library_path();
    guarded_array nothing_in(0);
    guarded_array nothing_out(0);
    guarded_array params(std::vector<double>{2, 64, 1});
    params.make_read_only();
    guarded_array out(64);

    constexpr int cycles = 10000;
    const int warm_up = cycles / 10;
    for (int i = 0; i < warm_up; ++i) {
        cycle(path, nothing_in, nothing_out, params, out);
    }
    const long before = resident_bytes();
    for (int i = 0; i < cycles; ++i) {
        cycle(path, nothing_in, nothing_out, params, out);
        if (HasFatalFailure()) {
            FAIL() << "cycle " << i;
        }
    }
    const long after = resident_bytes();
    EXPECT_FALSE(is_loaded(path));

    std::printf("soak: %d cycles after %d to warm up; resident memory %ld KiB before, %ld KiB after\n", cycles,
                warm_up, before / 1024, after / 1024);
    RecordProperty("cycles", cycles);
    RecordProperty("resident_kib_before", std::to_string(before / 1024));
    RecordProperty("resident_kib_after", std::to_string(after / 1024));
    // Sanitizers and valgrind keep freed memory aside, so growth is judged
    // only in a plain build run natively.
    if (!sanitized && before != 0 && !under_valgrind_or_emulator()) {
        EXPECT_LE(after - before, 1024 * 1024) << "memory grows with each load";
    }
}

} // namespace
} // namespace tessolan_test
