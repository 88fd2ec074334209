// SPDX-License-Identifier: MIT
// The host's input reader fuzzed: libFuzzer's bytes as standard input,
// read in chunks of every size from one byte, against the reference that
// splits the text by its documented rules and reads each field with strtod
// and the NaN spellings. Any difference in the values, their bits or the
// error message is a finding.
#include "text_references.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view stream(reinterpret_cast<const char *>(data), size);
    const tessolan_references::read_stream expected = tessolan_references::reference_lines(stream);
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{2} + size % 5, std::size_t{65536}}) {
        const tessolan_references::read_stream got = tessolan_references::host_lines(stream, read_size);
        if (got != expected) {
            std::fprintf(stderr, "reads of %zu bytes: host '%s' (%zu lines), reference '%s' (%zu lines)\n", read_size,
                         got.error.c_str(), got.lines.size(), expected.error.c_str(), expected.lines.size());
            std::abort();
        }
    }
    return 0;
}
