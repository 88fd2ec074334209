# SPDX-License-Identifier: MIT
# A packager's sequence on a prefix that holds a real install: install to
# the prefix, install again staged under DESTDIR, uninstall under that
# DESTDIR. The staged copy must go, entirely, and the real one stay, file
# for file; an uninstall without the DESTDIR of the last install refuses
# and removes nothing.
#   -DBUILD_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(stage "${WORK_DIR}/stage")
include("${CMAKE_CURRENT_LIST_DIR}/consumer/run_checked.cmake")

function(listing directory out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${directory}" "${directory}/*")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

unset(ENV{DESTDIR})
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
listing("${prefix}" real_install)
if(NOT real_install MATCHES "libtessolan")
  message(FATAL_ERROR "the real install holds no library: '${real_install}'")
endif()

set(ENV{DESTDIR} "${stage}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
listing("${stage}${prefix}" staged_install)
if(NOT staged_install STREQUAL real_install)
  message(FATAL_ERROR "the staged install holds '${staged_install}', the real one '${real_install}'")
endif()

# Without the DESTDIR: refused, both installs untouched.
unset(ENV{DESTDIR})
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
listing("${prefix}" real_after_refusal)
listing("${stage}${prefix}" staged_after_refusal)
if(code EQUAL 0 OR NOT "${out}${err}" MATCHES "DESTDIR='${stage}'"
   OR NOT real_after_refusal STREQUAL real_install OR NOT staged_after_refusal STREQUAL staged_install)
  message(FATAL_ERROR "an uninstall without the staged install's DESTDIR exited ${code} and left the real install "
                      "'${real_after_refusal}' and the staged one '${staged_after_refusal}':\n${out}${err}")
endif()

set(ENV{DESTDIR} "${stage}")
run("${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall)
unset(ENV{DESTDIR})
listing("${prefix}" real_after)
if(NOT real_after STREQUAL real_install)
  message(FATAL_ERROR "the staged uninstall changed the real install: it holds '${real_after}', "
                      "it held '${real_install}'")
endif()
file(GLOB_RECURSE staged_left LIST_DIRECTORIES false "${stage}/*")
if(staged_left OR EXISTS "${stage}${prefix}")
  message(FATAL_ERROR "the staged uninstall left '${staged_left}' under ${stage}${prefix}")
endif()
message(STATUS "staged uninstall removed the staged copy and left the real install whole")
