# SPDX-License-Identifier: MIT
# An install, stripped as users get it, file by file: exactly the files
# packaging/installed-files lists for this system (the manual page under
# share/man/man1 among them); its CMake package's version file, asked for
# 0.9, 1.0, 1.1, 1.2 and 2.0, accepts exactly the versions of the installed
# major version that are not newer than it; and, on Linux in an optimised
# build, the installed host carries its hardening.
#   -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DSYSTEM=linux|windows -DCONFIG=... -DPOINTER_SIZE=...
#   [-DNM=... -DREADELF=...]
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/consumer/run_checked.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
# Its install records kept apart from a user's install from this build tree.
set(ENV{TESSOLAN_INSTALL_RECORDS} "${WORK_DIR}/install-records")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --strip)

string(TOLOWER "${CONFIG}" config)
run(sh -c ". packaging/platform-facts.sh && installed_files_of ${SYSTEM} ${config}" WORKING_DIRECTORY "${SOURCE_DIR}")
string(REPLACE "\n" ";" expected "${last_output}")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
set(problems "")
foreach(file IN LISTS expected)
  if(NOT file IN_LIST installed)
    string(APPEND problems "\n  missing: ${file}")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(NOT file IN_LIST expected)
    string(APPEND problems "\n  not in packaging/installed-files: ${file}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the install in ${prefix} is not what packaging/installed-files lists:${problems}")
endif()

# The version file as find_package reads it, for each version asked for.
file(STRINGS "${prefix}/lib/cmake/tessolan/tessolanConfigVersion.cmake" version_line
     REGEX "^set\\(PACKAGE_VERSION \"")
string(REGEX REPLACE "^set\\(PACKAGE_VERSION \"([^\"]+)\"\\)$" "\\1" installed_version "${version_line}")
string(REGEX MATCH "^[0-9]+" installed_major "${installed_version}")
foreach(asked 0.9 1.0 1.1 1.2 2.0)
  string(REGEX MATCH "^[0-9]+" asked_major "${asked}")
  if(asked_major EQUAL installed_major AND NOT asked VERSION_GREATER installed_version)
    set(wanted TRUE)
  else()
    set(wanted FALSE)
  endif()
  unset(PACKAGE_VERSION_COMPATIBLE)
  unset(PACKAGE_VERSION_EXACT)
  unset(PACKAGE_VERSION_UNSUITABLE)
  set(PACKAGE_FIND_VERSION "${asked}")
  string(REPLACE "." ";" parts "${asked}")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_FIND_VERSION_PATCH 0)
  set(PACKAGE_FIND_VERSION_COUNT 2)
  set(PACKAGE_FIND_VERSION_RANGE "")
  set(CMAKE_SIZEOF_VOID_P "${POINTER_SIZE}")
  include("${prefix}/lib/cmake/tessolan/tessolanConfigVersion.cmake")
  if(PACKAGE_VERSION_UNSUITABLE)
    string(APPEND problems "\n  find_package(tessolan ${asked}): unsuitable for a consumer with ${POINTER_SIZE}-byte pointers")
  elseif(PACKAGE_VERSION_COMPATIBLE)
    set(found TRUE)
  else()
    set(found FALSE)
  endif()
  if(NOT found STREQUAL wanted)
    string(APPEND problems "\n  find_package(tessolan ${asked}) with ${installed_version} installed: compatible ${found}, expected ${wanted}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the installed version file answers wrongly:${problems}")
endif()

if(SYSTEM STREQUAL "linux" AND config MATCHES "^(release|relwithdebinfo|minsizerel)$")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "NM=${NM}" "READELF=${READELF}"
                          sh "${SOURCE_DIR}/tests/block/check_host_hardening.sh" "${prefix}/bin/tessolan-host"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed)
    message(FATAL_ERROR "the installed host's hardening:\n${out}${err}")
  endif()
  message(STATUS "${out}")
endif()
message(STATUS "ok: ${prefix} holds the files of packaging/installed-files; the version file answers 0.9 to 2.0 as the rule says")
