# SPDX-License-Identifier: MIT
# A released section of CHANGELOG.md is never edited after its release
# commit: each one, as the tree has it now, must equal that commit's copy
# (cmake/TessolanReleaseCommit.cmake says which commit that is). Entries
# written later belong under [Unreleased]. Without the history the check
# cannot be made, and says so.
#   -DSOURCE_DIR=... [-DGIT=...]
cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/TessolanReleaseCommit.cmake")

# The section of TEXT headed "## [VERSION] - ...", up to the next section.
function(section_of text version out)
  string(FIND "${text}" "\n## [${version}] - " at)
  if(at EQUAL -1)
    set(${out} "(no section [${version}])" PARENT_SCOPE)
    return()
  endif()
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "\n## [" next)
  if(NOT next EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${next} rest)
  endif()
  set(${out} "${rest}" PARENT_SCOPE)
endfunction()

# The rule holds from release 1.1.0 on. The older sections were rewritten
# before it, between their release and 1.1.0's, and are held as 1.1.0's
# release commit has them.
set(rule_since 1.1.0)

file(READ "${SOURCE_DIR}/CHANGELOG.md" changelog)
string(REGEX MATCHALL "\n## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\] - " headings "${changelog}")
set(checked "")
foreach(heading IN LISTS headings)
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" version "${heading}")
  set(held_at "${version}")
  if(version VERSION_LESS rule_since)
    set(held_at "${rule_since}")
  endif()
  tessolan_release_commit("${GIT}" "${SOURCE_DIR}" "${held_at}" commit)
  if(NOT commit)
    message(STATUS "SKIPPED: no history shows the release commit of [${held_at}] "
                   "(no git, not a repository of its own, or a shallow clone)")
    return()
  endif()
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" show "${commit}:CHANGELOG.md"
    OUTPUT_VARIABLE released RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cannot read CHANGELOG.md of ${commit}: ${err}")
  endif()
  section_of("${changelog}" "${version}" now)
  section_of("${released}" "${version}" then)
  if(NOT now STREQUAL then)
    # Name the first line that differs, so that it can be found.
    string(REPLACE ";" "\\;" now "${now}")
    string(REPLACE ";" "\\;" then "${then}")
    string(REPLACE "\n" ";" now_lines "${now}")
    string(REPLACE "\n" ";" then_lines "${then}")
    list(LENGTH now_lines now_count)
    list(LENGTH then_lines then_count)
    set(line 0)
    set(differs "")
    while(line LESS now_count OR line LESS then_count)
      set(a "(end of section)")
      set(b "(end of section)")
      if(line LESS now_count)
        list(GET now_lines ${line} a)
      endif()
      if(line LESS then_count)
        list(GET then_lines ${line} b)
      endif()
      if(NOT a STREQUAL b)
        math(EXPR number "${line} + 1")
        set(differs "line ${number} of the section is now\n  ${a}\nand was\n  ${b}")
        break()
      endif()
      math(EXPR line "${line} + 1")
    endwhile()
    string(SUBSTRING "${commit}" 0 12 short)
    message(FATAL_ERROR "CHANGELOG.md: section [${version}] was edited after release commit ${short}: "
                        "${differs}\nNew entries go under [Unreleased]; a released section stays as released.")
  endif()
  list(APPEND checked "${version}")
endforeach()
list(JOIN checked ", " checked)
message(STATUS "the released sections (${checked}) are as their release commits wrote them")
