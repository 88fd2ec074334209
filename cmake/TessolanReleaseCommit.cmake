# SPDX-License-Identifier: MIT
# The release commit of a version: the commit that dated its section, the
# newest commit to bring the line "## [VERSION] - YYYY-MM-DD", as
# CHANGELOG.md has it now, into that file (a heading dated again dates the
# release again). Entries written around the heading never move it: what
# counts is whether the line is there, not where a diff puts it.
#
# tessolan_release_commit(GIT SOURCE_DIR VERSION OUT) sets OUT to the full
# hash of that commit, or to "" when the history cannot tell: no git,
# SOURCE_DIR not the top of a repository of its own (a copy of the tree
# inside another repository), no commit brings the heading, or the one that
# seems to is the cut-off end of a shallow clone, whose own parent, unseen,
# may already have had it.
function(tessolan_release_commit git source_dir version out)
  set(${out} "" PARENT_SCOPE)
  if(NOT git)
    return()
  endif()
  execute_process(COMMAND "${git}" -C "${source_dir}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE code ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT code EQUAL 0)
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${source_dir}" real_source_dir)
  if(NOT top STREQUAL real_source_dir)
    return()
  endif()
  string(REPLACE "." "\\." version_pattern "${version}")
  file(STRINGS "${source_dir}/CHANGELOG.md" heading REGEX "^## \\[${version_pattern}\\] - ")
  if(NOT heading)
    return()
  endif()
  list(GET heading 0 heading)
  # -S finds the commits that change how many times the line occurs.
  execute_process(COMMAND "${git}" -C "${source_dir}" log -1 --format=%H "-S${heading}" -- CHANGELOG.md
    OUTPUT_VARIABLE commits RESULT_VARIABLE code ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT code EQUAL 0 OR commits STREQUAL "")
    return()
  endif()
  string(REGEX MATCH "^[0-9a-f]+" commit "${commits}")
  execute_process(COMMAND "${git}" -C "${source_dir}" rev-parse --git-path shallow
    OUTPUT_VARIABLE shallow_file ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(shallow_file AND NOT IS_ABSOLUTE "${shallow_file}")
    set(shallow_file "${source_dir}/${shallow_file}")
  endif()
  if(shallow_file AND EXISTS "${shallow_file}")
    file(STRINGS "${shallow_file}" cut_off)
    list(FIND cut_off "${commit}" cut_off_at)
    if(NOT cut_off_at EQUAL -1)
      return()
    endif()
  endif()
  set(${out} "${commit}" PARENT_SCOPE)
endfunction()
