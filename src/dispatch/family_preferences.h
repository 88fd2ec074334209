// SPDX-License-Identifier: MIT
// Processor families on which a narrower kernel set than the best one the
// features allow is faster for some cases, as rows of data: which
// identities make a family, and which features a family's cases do
// without. Where no family is known, nothing is withheld and the table's
// best-first order stands.
#pragma once

#include "core/block_rules.h"
#include "dispatch/cpu_features.h"

#include <stddef.h>

namespace tessolan {

enum class processor_family : unsigned char { other, zen4, skylake_server };

// The family of a vendor, family and model (other when no row names it).
processor_family family_of(const cpu_identity &identity);

// The cpu_feature bits that the kernel set for this case is chosen
// without on the family: block_length counts for block fill only, count
// is the number of outputs.
unsigned withheld_features(processor_family family, mapping map, size_t block_length, size_t count);

} // namespace tessolan
