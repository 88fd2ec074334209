# SPDX-License-Identifier: MIT
# The version. The release is written once, in include/tessolan.h, and
# CHANGELOG.md's top released section must name the same one. Its release
# commit (cmake/TessolanReleaseCommit.cmake: the commit that dated that
# section) builds MAJOR.MINOR.PATCH; every later commit, whatever the
# changelog holds, builds MAJOR.MINOR.PATCH.N+gCOMMIT, N the commits since
# the release commit, COMMIT the first twelve hex digits of the commit
# built. The fourth number orders these builds after the release and
# before the next, for dpkg, pkg-config and CMake's version checks alike;
# "+g..." tells them apart and is ignored in comparisons. Both come from
# the commit alone, so builds stay reproducible. Without the history (no
# git, a source archive, a copy of the tree inside another repository, a
# shallow clone cut off at or after the release commit) the tree cannot be
# shown to be the release: N is 1 and the commit "unknown".
#
# Sets TESSOLAN_RELEASE_VERSION (MAJOR.MINOR.PATCH, the header's),
# TESSOLAN_VERSION (the numbers: MAJOR.MINOR.PATCH or MAJOR.MINOR.PATCH.N, for
# project()) and TESSOLAN_VERSION_TEXT (the whole version, as artefacts
# carry it).
set(tessolan_source_dir "${CMAKE_CURRENT_LIST_DIR}/..")
file(STRINGS "${tessolan_source_dir}/include/tessolan.h" version_lines
     REGEX "^#define TESSOLAN_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(part MAJOR MINOR PATCH)
  set(value "")
  foreach(line IN LISTS version_lines)
    if(line MATCHES "^#define TESSOLAN_VERSION_${part} +([0-9]+)$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "include/tessolan.h: no line '#define TESSOLAN_VERSION_${part} <number>'")
  endif()
  set(version_${part} "${value}")
endforeach()
set(TESSOLAN_RELEASE_VERSION "${version_MAJOR}.${version_MINOR}.${version_PATCH}")
unset(version_lines)

# The changelog's top released section must be this release.
file(STRINGS "${tessolan_source_dir}/CHANGELOG.md" changelog_lines REGEX "^## \\[")
list(FILTER changelog_lines EXCLUDE REGEX "^## \\[Unreleased\\]")
set(top_heading "(none)")
if(changelog_lines)
  list(GET changelog_lines 0 top_heading)
endif()
unset(changelog_lines)
if(NOT top_heading MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "CHANGELOG.md: the top released section's heading '${top_heading}' is not "
                      "'## [MAJOR.MINOR.PATCH] - YYYY-MM-DD'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL TESSOLAN_RELEASE_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's top released section is [${CMAKE_MATCH_1}], but include/tessolan.h "
                      "says ${TESSOLAN_RELEASE_VERSION}: a release names its version in both")
endif()

# The release itself is its release commit, and only that commit.
set(commits_since 1)
set(commit unknown)
find_program(TESSOLAN_GIT NAMES git)
include("${CMAKE_CURRENT_LIST_DIR}/TessolanReleaseCommit.cmake")
tessolan_release_commit("${TESSOLAN_GIT}" "${tessolan_source_dir}" "${TESSOLAN_RELEASE_VERSION}" release_commit)
if(release_commit)
  execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE head RESULT_VARIABLE head_code ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" rev-list --count "${release_commit}..HEAD"
    OUTPUT_VARIABLE count RESULT_VARIABLE count_code ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(head_code EQUAL 0 AND count_code EQUAL 0)
    set(commits_since "${count}")
    set(commit "g${head}")
  endif()
  # A new commit configures the build again, so that what it builds next
  # carries the new version: HEAD, the branch it names, and the packed refs.
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" symbolic-ref -q HEAD
      OUTPUT_VARIABLE branch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(ref HEAD ${branch} packed-refs)
      execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" rev-parse --path-format=absolute --git-path "${ref}"
        OUTPUT_VARIABLE ref_file ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(ref_file AND EXISTS "${ref_file}")
        set_property(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ref_file}")
      endif()
    endforeach()
  endif()
endif()
if(commits_since EQUAL 0)
  set(TESSOLAN_VERSION "${TESSOLAN_RELEASE_VERSION}")
  set(TESSOLAN_VERSION_TEXT "${TESSOLAN_RELEASE_VERSION}")
else()
  set(TESSOLAN_VERSION "${TESSOLAN_RELEASE_VERSION}.${commits_since}")
  set(TESSOLAN_VERSION_TEXT "${TESSOLAN_VERSION}+${commit}")
endif()

# Run as a script (cmake -P cmake/TessolanVersion.cmake), it prints the
# whole version, so that the release script reads it by the same rule.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${TESSOLAN_VERSION_TEXT}")
endif()
