// SPDX-License-Identifier: MIT
// Which kernel sets of this build the kernel tests run here: one test per
// set of the table, which is skipped, naming the set, where this processor
// lacks what the set needs (so the test output, and .ci/run's summary, say
// which set went untested), and otherwise requires the kernel tests' list
// of sets to hold it, with and without streaming.
#include "block_internals.h"
#include "dispatch/cpu_features.h"
#include "dispatch/kernel_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessolan {
// For test names and messages.
inline void PrintTo(const kernel_table_row &row, std::ostream *out) { *out << row.set->name; }
} // namespace tessolan

namespace tessolan_test {
namespace {

std::vector<tessolan::kernel_table_row> table_rows() {
    std::vector<tessolan::kernel_table_row> rows;
    for (const tessolan::kernel_table_row &row : tessolan::kernel_table()) {
        rows.push_back(row);
    }
    return rows;
}

class kernel_set_tested_here : public ::testing::TestWithParam<tessolan::kernel_table_row> {};

TEST_P(kernel_set_tested_here, by_the_kernel_tests) {
    const tessolan::kernel_table_row &row = GetParam();
    const unsigned missing = row.required & ~tessolan::detect_cpu_features();
    if (missing != 0) {
        GTEST_SKIP() << "kernel set " << row.set->name << " untested: this processor lacks the features it needs (bits 0x"
                     << std::hex << missing << " of cpu_feature)";
    }
    std::vector<std::string> listed;
    for (const kernel_choice &choice : every_kernel_choice()) {
        if (choice.set == row.set) {
            listed.push_back(name_of(choice));
        }
    }
    std::vector<std::string> wanted{row.set->name};
    if (row.set != &tessolan::portable_kernels) {
        wanted.push_back(std::string(row.set->name) + "_streaming");
    }
    EXPECT_EQ(listed, wanted) << "the kernel tests' sets for " << row.set->name;
}

INSTANTIATE_TEST_SUITE_P(every_set_of_the_table, kernel_set_tested_here, ::testing::ValuesIn(table_rows()),
                         [](const auto &param_info) { return std::string(param_info.param.set->name); });

} // namespace
} // namespace tessolan_test
