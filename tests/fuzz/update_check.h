// SPDX-License-Identifier: MIT
// The differential check behind the fuzzer and the seed replay: one input's
// bytes become a sequence of initialize and update calls, each compared
// with the independent model. A difference prints what differed, with the
// name set by check_context, and aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessolan_test {

// What the messages name as the input being checked (a seed's file name).
void check_context(const char *name);

void check_call_sequence(const std::uint8_t *data, std::size_t size);

} // namespace tessolan_test
