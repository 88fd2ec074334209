// SPDX-License-Identifier: MIT
#include "roofline_stores.h"

#include <cstddef>

namespace tessolan_bench {

namespace {

// Room for every vector set of a table; constant-initialised, so filled
// before main whatever the order of the registrations.
constexpr std::size_t most_sets = 8;
constinit const roofline_stores *registered[most_sets] = {};
constinit std::size_t registered_count = 0;

} // namespace

roofline_registration::roofline_registration(const roofline_stores &stores) {
    if (registered_count < most_sets) {
        registered[registered_count++] = &stores;
    }
}

const roofline_stores *roofline_for(const tessolan::kernel_set &set) {
    for (std::size_t i = 0; i < registered_count; ++i) {
        if (registered[i]->set == &set) {
            return registered[i];
        }
    }
    return nullptr;
}

} // namespace tessolan_bench
