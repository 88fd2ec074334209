// SPDX-License-Identifier: MIT
// Where the host looks for its library: beside itself first, then each
// place in order, a place only when the host stands in its layout; and
// what a found file must be.
#include "library_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessolan_tools::library_candidates;
using tessolan_tools::library_place;

#if !defined(_WIN32)
// The first path of a place leads from the host's directory to the library's, the second leads
// back. The place counts only if the way back ends at the host: from /opt/t/bin/ to /opt/t/lib and
// back to /opt/t/bin holds, while /tmp/alone/ comes back to /tmp/bin and is dropped.
TEST(LibrarySearch, BesideTheHostThenEachPlaceItsLayoutHolds) {
    const std::vector<library_place> parent_project = {{"../libraries", "../bin"}, {"../lib", "../bin"}};
    const struct {
        const char *name;
        std::string host_directory;
        std::vector<library_place> places;
        std::vector<std::string> paths;
    } cases[] = {
        {"installed", "/opt/t/bin/", {{"../lib", "../bin"}}, {"/opt/t/bin/libx.so", "/opt/t/lib/libx.so"}},
        {"installed, Debian's multiarch directory", "/usr/bin/", {{"../lib/x86_64-linux-gnu", "../../bin"}},
         {"/usr/bin/libx.so", "/usr/lib/x86_64-linux-gnu/libx.so"}},
        {"copied out of its layout", "/tmp/alone/", {{"../lib", "../bin"}}, {"/tmp/alone/libx.so"}},
        {"in a directory named like it, one level down", "/tmp/bin/x/", {{"../lib", "../bin"}},
         {"/tmp/bin/x/libx.so"}},
        {"a parent project's folders: built before installed", "/p/bin/", parent_project,
         {"/p/bin/libx.so", "/p/libraries/libx.so", "/p/lib/libx.so"}},
        {"built beside the host: that place once", "/b/bin/", {{".", "."}, {"../lib", "../bin"}},
         {"/b/bin/libx.so", "/b/lib/libx.so"}},
        {"no places", "/b/bin/", {{"", ""}}, {"/b/bin/libx.so"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so order matters and a repeat fails: the place "." names the
        // host's own directory and must not add a second entry.
        EXPECT_EQ(library_candidates(c.host_directory, "libx.so", c.places), c.paths);
    }
}
#endif

TEST(LibrarySearch, OnlyARegularFileIsTakenAndNothingIsOpened) {
    EXPECT_EQ(tessolan_tools::not_a_regular_file("."), "a directory");
    // A missing file gives the same empty text as a regular one, so an empty result does not show
    // that the file exists.
    EXPECT_EQ(tessolan_tools::not_a_regular_file("no-such-file-here"), "");
#if !defined(_WIN32)
    // Left out on Windows, where this path does not name the null device.
    EXPECT_EQ(tessolan_tools::not_a_regular_file("/dev/null"), "a device");
#endif
}

} // namespace
