// SPDX-License-Identifier: MIT
// The differential fuzzer: libFuzzer's inputs through the call-sequence
// check (update_check.h).
#include "update_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    tessolan_test::check_call_sequence(data, size);
    return 0;
}
