// SPDX-License-Identifier: MIT
// Replays fuzz inputs through the fuzzer's check without the fuzzer, so that
// every seed and every earlier finding runs in the ordinary test suite.
// usage: tessolan_fuzz_seed_replay DIRECTORY_OR_FILE...
// A difference aborts with the input's name; an unreadable or empty
// corpus fails too.
#include "update_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool read_file(const std::filesystem::path &path, std::vector<std::uint8_t> &bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int a = 1; a < argc; ++a) {
        const std::filesystem::path path(argv[a]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto &entry : std::filesystem::directory_iterator(path, error)) {
                if (entry.is_regular_file()) {
                    inputs.push_back(entry.path());
                }
            }
        } else if (std::filesystem::is_regular_file(path, error)) {
            inputs.push_back(path);
        }
        if (error) {
            std::fprintf(stderr, "%s: cannot read: %s\n", argv[a], error.message().c_str());
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no fuzz inputs found in the arguments given\n");
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::uint8_t> bytes;
    for (const auto &path : inputs) {
        if (!read_file(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", path.string().c_str());
            return 2;
        }
        const std::string name = path.string();
        tessolan_test::check_context(name.c_str());
        tessolan_test::check_call_sequence(bytes.data(), bytes.size());
    }
    std::printf("%zu fuzz inputs replayed, all as the model says\n", inputs.size());
    return 0;
}
