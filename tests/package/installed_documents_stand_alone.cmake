# SPDX-License-Identifier: MIT
# The installed documents and examples stand alone: installed into a fresh
# prefix, no document names a path of the source tree (the changelog aside,
# which records the source's history), and the commands the installed
# README gives build and run both examples from another directory, each
# finding the installed library.
#   -DINSTALL_FROM=build -DWORK_DIR=... -DC_COMPILER=... [-DPYTHON=...] [-DPKG_CONFIG=...]
include("${CMAKE_CURRENT_LIST_DIR}/consumer/run_checked.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
unset(ENV{DESTDIR})
set(prefix "${WORK_DIR}/prefix")
# Install records of its own, apart from those of a user's installs.
set(ENV{TESSOLAN_INSTALL_RECORDS} "${WORK_DIR}/install-records")
run("${CMAKE_COMMAND}" --install "${INSTALL_FROM}" --prefix "${prefix}")
set(docdir "${prefix}/share/doc/tessolan")

# Source-tree paths: the build folder and the folders an install lacks,
# each as the start of a path (lib/cmake/ is the install's own).
set(source_path "(^|[^A-Za-z0-9_./-])((build|tests|\\.ci|src|bench|packaging|tools|cmake)/[^ )`'\"]*)")
file(GLOB_RECURSE documents "${docdir}/*")
list(FILTER documents EXCLUDE REGEX "/CHANGELOG\\.md$")
set(found "")
foreach(document IN LISTS documents)
  file(STRINGS "${document}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${source_path}")
      file(RELATIVE_PATH shown "${docdir}" "${document}")
      list(APPEND found "${shown}:${number}: ${CMAKE_MATCH_2}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "installed documents name paths of the source tree, which an install does not have:\n  ${found}")
endif()

# The installed README's example commands, as given, with PREFIX this install.
file(READ "${docdir}/README.md" readme)
string(REGEX MATCH "```sh\n(PREFIX=[^`]*load_by_name\\.c[^`]*)```" block "${readme}")
if(NOT block)
  message(FATAL_ERROR "${docdir}/README.md has no sh block that sets PREFIX and builds load_by_name.c")
endif()
set(commands "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^PREFIX=[^\n]*" "PREFIX='${prefix}'" commands "${commands}")
if(NOT PYTHON)
  string(REGEX REPLACE "\npython3 [^\n]*" "" commands "${commands}")
endif()
set(run_dir "${WORK_DIR}/elsewhere")
file(MAKE_DIRECTORY "${run_dir}" "${WORK_DIR}/tools")
# The README's cc and python3, as this build has them.
file(WRITE "${WORK_DIR}/tools/cc" "#!/bin/sh\nexec '${C_COMPILER}' \"$@\"\n")
if(PYTHON)
  file(WRITE "${WORK_DIR}/tools/python3" "#!/bin/sh\nexec '${PYTHON}' \"$@\"\n")
endif()
file(CHMOD_RECURSE "${WORK_DIR}/tools" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${WORK_DIR}/tools:$ENV{PATH}")
unset(ENV{PKG_CONFIG_PATH})
execute_process(COMMAND sh -ec "${commands}" WORKING_DIRECTORY "${run_dir}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "10 10 10 20 20 20\n")
if(PYTHON)
  string(APPEND expected "10 10 10 20 20 20\n")
endif()
if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "the installed README's example commands, run in ${run_dir}, exited ${code} and printed\n"
                      "${out}${err}\nexpected\n${expected}commands:\n${commands}")
endif()
message(STATUS "the installed documents name no source path, and both examples run as the installed README says")
