# SPDX-License-Identifier: MIT
# The version. The release is written once, in include/tessolan.h, and
# CHANGELOG.md's top released section must name the same one. While the
# changelog's [Unreleased] section lists changes, the tree is past that
# release, and what it builds says so: MAJOR.MINOR.PATCH.N+gCOMMIT, N the
# commits since the release's section was written (at least 1), COMMIT the
# first twelve hex digits of the commit built. The fourth number orders
# these builds after the release and before the next, for dpkg, pkg-config
# and CMake's version checks alike; "+g..." tells them apart and is ignored
# in comparisons. Both come from the commit alone, so builds stay
# reproducible. Without the history (no git, a copy of the tree inside
# another repository, a shallow clone that lacks the release's commit)
# N is 1 and the commit "unknown".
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

# The changelog: the entries of [Unreleased], and the top released section,
# which must be this release.
file(STRINGS "${tessolan_source_dir}/CHANGELOG.md" changelog_lines REGEX "^(## |- )")
set(in_unreleased FALSE)
set(unreleased_entries 0)
set(top_release "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## \\[Unreleased\\]")
    set(in_unreleased TRUE)
  elseif(line MATCHES "^## \\[([^]]*)\\]")
    set(top_release "${CMAKE_MATCH_1}")
    if(NOT line MATCHES "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
      message(FATAL_ERROR "CHANGELOG.md: the top released section's heading '${line}' is not "
                          "'## [MAJOR.MINOR.PATCH] - YYYY-MM-DD'")
    endif()
    break()
  elseif(in_unreleased AND line MATCHES "^- ")
    math(EXPR unreleased_entries "${unreleased_entries} + 1")
  endif()
endforeach()
unset(changelog_lines)
if(NOT top_release STREQUAL TESSOLAN_RELEASE_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's top released section is [${top_release}], but include/tessolan.h "
                      "says ${TESSOLAN_RELEASE_VERSION}: a release names its version in both")
endif()

set(TESSOLAN_VERSION "${TESSOLAN_RELEASE_VERSION}")
set(TESSOLAN_VERSION_TEXT "${TESSOLAN_RELEASE_VERSION}")
if(unreleased_entries GREATER 0)
  set(commits_since 1)
  set(commit unknown)
  find_program(TESSOLAN_GIT NAMES git)
  if(TESSOLAN_GIT)
    execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top RESULT_VARIABLE code ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${tessolan_source_dir}" real_source_dir)
    if(code EQUAL 0)
      file(REAL_PATH "${top}" top)
    endif()
    if(code EQUAL 0 AND top STREQUAL real_source_dir)
      execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" log -1 --format=%H
                              "-G^## \\[[0-9]" -- CHANGELOG.md
        OUTPUT_VARIABLE release_commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" rev-parse --short=12 HEAD
        OUTPUT_VARIABLE head RESULT_VARIABLE head_code ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(release_commit AND head_code EQUAL 0)
        execute_process(COMMAND "${TESSOLAN_GIT}" -C "${tessolan_source_dir}" rev-list --count "${release_commit}..HEAD"
          OUTPUT_VARIABLE count ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(count GREATER 0)
          set(commits_since "${count}")
        endif()
        set(commit "g${head}")
      endif()
    endif()
  endif()
  set(TESSOLAN_VERSION "${TESSOLAN_RELEASE_VERSION}.${commits_since}")
  set(TESSOLAN_VERSION_TEXT "${TESSOLAN_VERSION}+${commit}")
endif()

# Run as a script (cmake -P cmake/TessolanVersion.cmake), it prints the
# whole version, so that the release script reads it by the same rule.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${TESSOLAN_VERSION_TEXT}")
endif()
