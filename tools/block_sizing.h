// How large a host must make its arrays for a given set of parameters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessolan_tools {

struct block_sizing {
    std::int32_t mode;
    std::int32_t block_length;
    std::int32_t block_count;
    std::size_t inputs;  // elements update reads
    std::size_t outputs; // elements update writes
};

// The settings that initialize makes of these parameters, and the array
// sizes that update then needs.
block_sizing sizing_for(const double params[3]);

} // namespace tessolan_tools
