// update with a given kernel set: the exported update uses the selected
// set; the tests and the fuzzer call this to run every set.
#pragma once

#include "mapping_kernels.h"

namespace tessolan {

void update_with(const mapping_kernels &kernels, const double *input, double *output);

} // namespace tessolan
