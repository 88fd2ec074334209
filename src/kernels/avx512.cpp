// SPDX-License-Identifier: MIT
// Kernels for x86 processors with AVX-512: the shared loops over AVX-512's
// registers (avx512_registers.h), one per cache line, with masked loads and
// stores at the edges so that exactly the stated elements are touched, and
// a masked blend so that block fill streams blocks of any length in whole
// lines.
#include "kernels/kernel_target.h"

#if TESSOLAN_X86_KERNELS

#include "core/size_classes.h"
#include "kernels/avx512_registers.h"
#include "kernels/kernel_set.h"

#include <immintrin.h>

#include <stddef.h>
#include <stdint.h>

#define TESSOLAN_KERNEL_TARGET TESSOLAN_AVX512_TARGET

#include "kernels/lane_product.h" // for the set's own edges, compiled for AVX-512

namespace tessolan {
namespace {

[[gnu::always_inline]] TESSOLAN_KERNEL_TARGET inline __mmask8 first_lanes(size_t n) {
    return static_cast<__mmask8>((1U << n) - 1U);
}

struct avx512 : avx512_registers {
    // Stores that split cache lines cost more than a masked head.
    static constexpr bool aligns_head = true;
    // (No product of its own: the mask form, compare to a mask and a masked
    // or, is no faster than lane_product's five operations,
    // avx512/kernel/one_to_one/n:4096/offset:0 and n:65536/offset:0.)
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void product_first(const double *in, double *out,
                                                                            size_t n) {
        const __mmask8 m = first_lanes(n);
        _mm512_mask_storeu_epi64(out, m, vector_loops::lane_product(_mm512_maskz_loadu_epi64(m, in)));
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void store_first(double *out, size_t n, vector v) {
        _mm512_mask_storeu_epi64(out, first_lanes(n), v);
    }
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static vector blend_below(size_t n, vector below, vector above) {
        return _mm512_mask_blend_epi64(first_lanes(n), above, below);
    }
    // One whole register and a masked one: no branch on the count.
    [[gnu::always_inline]] TESSOLAN_KERNEL_TARGET static void one_to_one_in_registers(const double *in,
                                                                                      double *out, size_t n) {
        static_assert(few_in_wide_registers >= lanes && inline_elements <= 2 * lanes);
        const __mmask8 rest = first_lanes(n - lanes);
        const __m512i a = vector_loops::lane_product(load(in));
        const __m512i b = vector_loops::lane_product(_mm512_maskz_loadu_epi64(rest, in + lanes));
        store(out, a);
        _mm512_mask_storeu_epi64(out + lanes, rest, b);
    }
};

} // namespace
} // namespace tessolan

#include "kernels/vector_loops.h"

namespace tessolan {

constinit const kernel_set avx512_kernels = vector_loops::kernels_of<avx512>("avx512");

} // namespace tessolan

#endif // TESSOLAN_X86_KERNELS
