# SPDX-License-Identifier: MIT
# docs/building.md's FetchContent example pins a release by its commit: a
# full hash (the repository has no tags, so a tag name fails to fetch) that
# is the release commit of the release its comment names. Without the
# history only the form can be checked, and the rest is skipped, saying so.
#   -DSOURCE_DIR=... [-DGIT=...]
cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/TessolanReleaseCommit.cmake")
file(READ "${SOURCE_DIR}/docs/building.md" text)
if(NOT text MATCHES "FetchContent_Declare\\(tessolan[^)]*GIT_TAG +([^ )\n]+)[^\n]*")
  message(FATAL_ERROR "docs/building.md: no FetchContent_Declare(tessolan ... GIT_TAG ...)")
endif()
set(pin "${CMAKE_MATCH_1}")
set(line "${CMAKE_MATCH_0}")
string(LENGTH "${pin}" length)
if(NOT pin MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 40)
  message(FATAL_ERROR "docs/building.md pins FetchContent to '${pin}', not to a full commit hash")
endif()
if(NOT line MATCHES "# release ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "docs/building.md: the FetchContent pin names no release ('# release X.Y.Z'): ${line}")
endif()
set(release "${CMAKE_MATCH_1}")
tessolan_release_commit("${GIT}" "${SOURCE_DIR}" "${release}" commit)
if(NOT commit)
  message(STATUS "SKIPPED: no history shows the release commit of ${release}; '${pin}' is a full hash")
  return()
endif()
if(NOT pin STREQUAL commit)
  message(FATAL_ERROR "docs/building.md pins FetchContent to ${pin} for release ${release}, "
                      "whose release commit is ${commit}")
endif()
message(STATUS "docs/building.md pins FetchContent to ${release}'s release commit")
