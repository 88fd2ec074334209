// SPDX-License-Identifier: MIT
// For the tests and the fuzzer only (built into tessolan_test_entry, never
// into the library): update with a named kernel set and an explicit
// streaming choice, so that every set and its non-temporal paths run on
// small arrays.
#pragma once

#include "dispatch/update_plan.h"
#include "kernels/kernel_set.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessolan {

// by_size: as update streams, by the size of the output; always: on every call.
enum class streaming { by_size, always };

struct kernel_choice {
    const kernel_set *set;
    streaming stream;
    std::string name; // the set's name, with "_streaming" when always
};

// Every set of the table this processor runs, best first, each once as
// update uses it and once streaming always (the portable set, which never
// streams, only once).
std::vector<kernel_choice> kernel_choices();

// For test names and messages.
inline void PrintTo(const kernel_choice &choice, std::ostream *out) { *out << choice.name; }

// The plan initialize would make for the current settings, with the
// choice's set and streaming in place of update's own: plan.write(input,
// output, plan) is update with that set.
update_plan plan_with_choice(const kernel_choice &choice);

// update, with the choice's set and streaming in place of update's own.
void update_with_choice(const kernel_choice &choice, const double *input, double *output);

} // namespace tessolan
