# SPDX-License-Identifier: MIT
# Configures, builds and tests tests/package/consumer/subproject, which holds
# tessolan through add_subdirectory; checks that only the library and the
# host were built, and that the host finds the library from the parent's
# folders.
#   -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
file(REMOVE_RECURSE "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/package/consumer/subproject" -B "${WORK_DIR}" -G "${GENERATOR}"
    "-DTESSOLAN_SOURCE_DIR=${SOURCE_DIR}" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}")
run("${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}" --output-on-failure)

file(GLOB programs RELATIVE "${WORK_DIR}/programs" "${WORK_DIR}/programs/*")
file(GLOB libraries RELATIVE "${WORK_DIR}/libraries" "${WORK_DIR}/libraries/*")
list(SORT programs)
if(NOT programs STREQUAL "my_host;tessolan-host" OR NOT libraries STREQUAL "libtessolan.so")
  message(FATAL_ERROR "built programs '${programs}' and libraries '${libraries}', "
                      "expected 'my_host;tessolan-host' and 'libtessolan.so'")
endif()
file(GLOB_RECURSE archives RELATIVE "${WORK_DIR}" "${WORK_DIR}/*.a")
if(archives STREQUAL "tessolan/tools/libtessolan_host_support.a")
  set(archives "")
endif()
if(archives)
  message(FATAL_ERROR "built more than the library and the host: ${archives}")
endif()
message(STATUS "as a subproject: only the library and the host built, and the host runs the block")
