// Choosing the kernel set. Nothing runs at load: the processor is asked on
// the first update, and the choice kept in a constant-initialised pointer.
#include "cpu_features.h"
#include "kernel_tuning.h"
#include "mapping_kernels.h"
#include "output_mapping.h"

#include <atomic>

namespace tessolan {

// Filters a table of kernel sets by what the processor supports and looks them up by index. While
// chosen is null, selected_kernels walks the entries not meant for tests to the last one and keeps
// it there, so table order decides the winner; later calls only load that pointer.
constinit const mapping_kernels reference_kernels{"reference", block_fill, broadcast, one_to_one};

namespace {

struct kernel_entry {
    const mapping_kernels *kernels;
    bool needs_avx2;
    bool needs_avx512;
    // Rows with this set are reached only through kernel_variant, so selected_kernels never picks
    // one.
    bool for_tests_only;
};

constinit const kernel_entry all_kernels[] = {
    {&reference_kernels, false, false, false},
#if defined(TESSOLAN_X86_KERNELS)
    {&avx2_kernels, true, false, false},
    {&avx2_streaming_kernels, true, false, true},
    {&avx512_kernels, true, true, false},
    {&avx512_streaming_kernels, true, true, true},
#endif
};

// index counts only entries that pass the filter: with AVX2 but no AVX-512 and no test variants, 0
// gives reference_kernels, 1 gives avx2_kernels and 2 gives null.
const mapping_kernels *nth_runnable(std::size_t index, bool include_test_variants) {
    const cpu_features cpu = detected_cpu_features();
    for (const kernel_entry &entry : all_kernels) {
        const bool runnable = (!entry.needs_avx2 || cpu.avx2) && (!entry.needs_avx512 || cpu.avx512);
        if (runnable && (include_test_variants || !entry.for_tests_only)) {
            if (index == 0) {
                return entry.kernels;
            }
            --index;
        }
    }
    return nullptr;
}

constinit std::atomic<const mapping_kernels *> chosen{nullptr};

} // namespace

const mapping_kernels *available_kernels(std::size_t index) { return nth_runnable(index, false); }

const mapping_kernels *kernel_variant(std::size_t index) { return nth_runnable(index, true); }

const mapping_kernels &selected_kernels() {
    const mapping_kernels *kernels = chosen.load(std::memory_order_relaxed);
    if (kernels == nullptr) {
        // Racing first calls compute and store the same pointer.
        std::size_t last = 0;
        // Index 0 needs no test: the reference set requires no feature, so the lookup after the
        // loop cannot return null.
        while (available_kernels(last + 1) != nullptr) {
            ++last;
        }
        kernels = available_kernels(last);
        chosen.store(kernels, std::memory_order_relaxed);
    }
    return *kernels;
}

} // namespace tessolan
