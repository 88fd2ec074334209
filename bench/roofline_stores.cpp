// SPDX-License-Identifier: MIT
#include "roofline_stores.h"

#include <cstring>
#include <initializer_list>

namespace tessolan_bench {

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ROOFLINE_SETS &sse2_roofline, &avx2_roofline, &avx512_roofline
#elif defined(__aarch64__)
#define ROOFLINE_SETS &neon_roofline
#endif

const roofline_stores *roofline_for(const char *set_name) {
#if defined(ROOFLINE_SETS)
    for (const roofline_stores *r : {ROOFLINE_SETS}) {
        if (std::strcmp(r->set, set_name) == 0) {
            return r;
        }
    }
#else
    (void)set_name;
#endif
    return nullptr;
}

} // namespace tessolan_bench
