// Choosing the kernel set. Nothing runs at load: the choice is made on the
// first update and kept in a constant-initialised pointer.
#include "mapping_kernels.h"
#include "output_mapping.h"

#include <atomic>

namespace tessolan {

constinit const mapping_kernels reference_kernels{"reference", block_fill, broadcast, one_to_one};

const mapping_kernels *available_kernels(std::size_t index) {
    return index == 0 ? &reference_kernels : nullptr;
}

namespace {
constinit std::atomic<const mapping_kernels *> chosen{nullptr};
} // namespace

const mapping_kernels &selected_kernels() {
    const mapping_kernels *kernels = chosen.load(std::memory_order_relaxed);
    if (kernels == nullptr) {
        // Racing first calls compute and store the same pointer.
        std::size_t last = 0;
        while (available_kernels(last + 1) != nullptr) {
            ++last;
        }
        kernels = available_kernels(last);
        chosen.store(kernels, std::memory_order_relaxed);
    }
    return *kernels;
}

} // namespace tessolan
