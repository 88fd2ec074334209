// SPDX-License-Identifier: MIT
// Writes the input and the expected output of a host run that prints
// several MiB of long numbers, the expected text by the C++ library's
// shortest round-trip formatting: a writer that loses, repeats or cuts text
// where its buffer fills shows as a difference.
//   usage: tessolan_large_output_texts one-to-one|block-fill|broadcast INPUT_FILE EXPECTED_FILE
// Prints the host's parameters (and the command-line input, for broadcast).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 0x243f6a8885a308d3;

// A finite double whose shortest form is long: 16 or 17 digits and a
// two- or three-digit exponent, either sign.
double long_number() {
    for (;;) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        z ^= z >> 31;
        double value = 0.0;
        std::memcpy(&value, &z, sizeof value);
        if (value == value && value - value == 0.0) { // finite
            return value;
        }
    }
}

std::string text_of(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

bool write_file(const char *path, const std::string &text) {
    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tessolan_large_output_texts one-to-one|block-fill|broadcast INPUT EXPECTED\n");
        return 2;
    }
    const std::string kind = argv[1];
    std::string input;
    std::string expected;
    std::string parameters;
    if (kind == "one-to-one") { // 64 lines of 4096 inputs each
        constexpr int per_line = 4096;
        parameters = "0 " + std::to_string(per_line) + " 1";
        for (int line = 0; line < 64; ++line) {
            for (int i = 0; i < per_line; ++i) {
                const std::string text = text_of(long_number());
                input += (i == 0 ? "" : " ") + text;
                expected += (i == 0 ? "" : " ") + text;
            }
            input += '\n';
            expected += '\n';
        }
    } else if (kind == "block-fill") { // one line: 3 inputs, 100000 copies each
        constexpr int length = 100000;
        parameters = "1 " + std::to_string(length) + " 3";
        for (int block = 0; block < 3; ++block) {
            const std::string text = text_of(long_number());
            input += (block == 0 ? "" : ",") + text;
            for (int i = 0; i < length; ++i) {
                expected += (block == 0 && i == 0 ? "" : " ") + text;
            }
        }
        input += '\n';
        expected += '\n';
    } else if (kind == "broadcast") { // the command line's one input to 300000 outputs
        constexpr int count = 300000;
        const std::string text = "-2.2250738585072014e-308";
        parameters = "2 " + std::to_string(count) + " 1 " + text;
        for (int i = 0; i < count; ++i) {
            expected += (i == 0 ? "" : " ") + text;
        }
        expected += '\n';
    } else {
        std::fprintf(stderr, "tessolan_large_output_texts: unknown kind '%s'\n", argv[1]);
        return 2;
    }
    if (!write_file(argv[2], input) || !write_file(argv[3], expected)) {
        std::fprintf(stderr, "tessolan_large_output_texts: cannot write the files\n");
        return 1;
    }
    std::printf("%s\n", parameters.c_str());
    return 0;
}
