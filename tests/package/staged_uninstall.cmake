# SPDX-License-Identifier: MIT
# Staged and real installs from one build tree, the README's way, with a
# relative DESTDIR given in the directory the commands run in: install to
# the prefix, install again under a relative DESTDIR, uninstall under that
# DESTDIR. The staged copy must go, entirely, and the real one stay, file
# for file; the real one is then uninstalled in its turn. An uninstall under
# a DESTDIR nothing was installed under, or whose files are all gone
# already, fails with a message and removes nothing.
#   -DBUILD_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(user "${WORK_DIR}/user")
# A name of its own, to be plain in messages.
set(destdir staged-uninstall-test)
set(stage "${user}/${destdir}")
file(MAKE_DIRECTORY "${user}")
include("${CMAKE_CURRENT_LIST_DIR}/consumer/run_checked.cmake")
# Records of its own: its uninstalls must not touch a user's installs.
set(ENV{TESSOLAN_INSTALL_RECORDS} "${WORK_DIR}/install-records")

function(listing directory out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${directory}" "${directory}/*")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# The commands as a user types them in ${user}; DESTDIR as given ("" for none).
function(in_user_directory destdir)
  if(destdir STREQUAL "")
    unset(ENV{DESTDIR})
  else()
    set(ENV{DESTDIR} "${destdir}")
  endif()
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${user}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  unset(ENV{DESTDIR})
  set(code "${code}" PARENT_SCOPE)
  # CMake wraps a message's lines: matched with its spaces run together.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${out}${err}")
  set(output "${output}" PARENT_SCOPE)
endfunction()
set(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
set(uninstall "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall)

function(expect_refusal what pattern)
  if(code EQUAL 0 OR NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: exited ${code}, expected a failure saying '${pattern}':\n${output}")
  endif()
endfunction()

in_user_directory("" ${install})
listing("${prefix}" real_install)
if(NOT code EQUAL 0 OR NOT real_install MATCHES "libtessolan")
  message(FATAL_ERROR "the real install (exit ${code}) holds no library: '${real_install}'\n${output}")
endif()

in_user_directory(${destdir} ${install})
listing("${stage}${prefix}" staged_install)
if(NOT code EQUAL 0 OR NOT staged_install STREQUAL real_install)
  message(FATAL_ERROR "the staged install (exit ${code}) holds '${staged_install}', the real one "
                      "'${real_install}'\n${output}")
endif()

# Under a DESTDIR nothing was installed under: refused, naming the installs
# there are, and both untouched.
in_user_directory(elsewhere ${uninstall})
expect_refusal("an uninstall under DESTDIR=elsewhere" "DESTDIR='elsewhere'.*DESTDIR='${destdir}'")
listing("${prefix}" real_after_refusal)
listing("${stage}${prefix}" staged_after_refusal)
if(NOT real_after_refusal STREQUAL real_install OR NOT staged_after_refusal STREQUAL staged_install)
  message(FATAL_ERROR "a refused uninstall changed the installs: the real one holds '${real_after_refusal}', "
                      "the staged one '${staged_after_refusal}'")
endif()

in_user_directory(${destdir} ${uninstall})
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the staged uninstall failed (${code}):\n${output}")
endif()
listing("${prefix}" real_after)
if(NOT real_after STREQUAL real_install)
  message(FATAL_ERROR "the staged uninstall changed the real install: it holds '${real_after}', "
                      "it held '${real_install}'")
endif()
file(GLOB_RECURSE staged_left LIST_DIRECTORIES false "${stage}/*")
if(staged_left OR EXISTS "${stage}${prefix}")
  message(FATAL_ERROR "the staged uninstall left '${staged_left}' under ${stage}${prefix}:\n${output}")
endif()
in_user_directory(${destdir} ${uninstall})
expect_refusal("a second staged uninstall" "nothing was installed from this build directory under DESTDIR='${destdir}'")

# Staged files removed by hand: the uninstall that finds none of them fails.
in_user_directory(${destdir} ${install})
file(REMOVE_RECURSE "${stage}")
in_user_directory(${destdir} ${uninstall})
expect_refusal("an uninstall whose staged files are gone" "none of the [0-9]+ files of the install to")
in_user_directory(${destdir} ${install})
in_user_directory(${destdir} ${uninstall})
if(NOT code EQUAL 0 OR EXISTS "${stage}${prefix}")
  message(FATAL_ERROR "a staged uninstall after a refused one (exit ${code}) left ${stage}${prefix}:\n${output}")
endif()

# The real install keeps its own record through all of that.
in_user_directory("" ${uninstall})
if(NOT code EQUAL 0 OR EXISTS "${prefix}")
  listing("${prefix}" real_left)
  message(FATAL_ERROR "the real uninstall (exit ${code}) left '${real_left}' in ${prefix}:\n${output}")
endif()
message(STATUS "a staged install and the real one are each uninstalled, each only by its own DESTDIR")
