// SPDX-License-Identifier: MIT
#include "dispatch/family_preferences.h"

namespace tessolan {

namespace {

struct family_row {
    cpu_vendor vendor;
    unsigned family;
    unsigned first_model, last_model;
    processor_family named;
};

// The identities of each family, as the processor manuals number them.
constinit const family_row family_rows[] = {
    {cpu_vendor::amd, 0x19, 0x10, 0x1F, processor_family::zen4}, // server parts
    {cpu_vendor::amd, 0x19, 0x60, 0x7F, processor_family::zen4}, // desktop and mobile parts
    {cpu_vendor::amd, 0x19, 0xA0, 0xAF, processor_family::zen4}, // dense server parts
    // Skylake-SP, and Cascade Lake and Cooper Lake, which kept its model number.
    {cpu_vendor::intel, 0x6, 0x55, 0x55, processor_family::skylake_server},
};

// A range of cases: one mapping (or all), block lengths and output counts
// from first to last, inclusive.
struct case_row {
    processor_family family;
    bool every_mapping;
    mapping map;
    size_t shortest_block, longest_block;
    size_t fewest_outputs, most_outputs;
    unsigned withheld;
};

constexpr size_t any = ~size_t{0};

// The first row that holds a case decides it; a case no row holds keeps
// every feature.
constinit const case_row case_rows[] = {
    // Zen 4 splits each 512-bit store in two, so the wider registers buy
    // only masks and fewer instructions: on a Zen 4 server part AVX2 is as
    // fast or faster for broadcast and for block fill of three or more
    // (avx2/kernel/broadcast/n:4096/offset:8,
    // avx2/kernel/block_fill/length:{4,5,7,8,16,64}/n:{4096,65536}), and
    // AVX-512 faster only for one-to-one and block fill of two
    // (avx512/kernel/block_fill/length:2/n:65536/offset:0); docs/performance.md.
    {processor_family::zen4, false, mapping::broadcast, 0, any, 0, any, cpu_avx512},
    {processor_family::zen4, false, mapping::block_fill, 3, any, 0, any, cpu_avx512},
    // The clock licence under sustained 512-bit work lowers these cores'
    // frequency, as their maker documents: 256-bit code throughout.
    {processor_family::skylake_server, true, mapping::one_to_one, 0, any, 0, any, cpu_avx512},
};

bool holds(const case_row &row, mapping map, size_t block_length, size_t count) {
    const size_t length = map == mapping::block_fill ? block_length : 1;
    return (row.every_mapping || row.map == map) && row.shortest_block <= length && length <= row.longest_block &&
           row.fewest_outputs <= count && count <= row.most_outputs;
}

} // namespace

processor_family family_of(const cpu_identity &identity) {
    for (const family_row &row : family_rows) {
        if (row.vendor == identity.vendor && row.family == identity.family && row.first_model <= identity.model &&
            identity.model <= row.last_model) {
            return row.named;
        }
    }
    return processor_family::other;
}

unsigned withheld_features(processor_family family, mapping map, size_t block_length, size_t count) {
    for (const case_row &row : case_rows) {
        if (row.family == family && holds(row, map, block_length, count)) {
            return row.withheld;
        }
    }
    return 0;
}

} // namespace tessolan
