# SPDX-License-Identifier: MIT
# Installs the built project into a fresh prefix, then configures, builds
# and tests the consumer project against it, and runs the installed host.
#   -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

# Install records of its own, apart from those of a user's installs.
set(ENV{TESSOLAN_INSTALL_RECORDS} "${WORK_DIR}/install-records")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file include/tessolan.h bin/tessolan-host)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/package/consumer" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run("${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}/build" --output-on-failure)
run("${prefix}/bin/tessolan-host" 1 3 2 10 20)
if(NOT last_output STREQUAL "10 10 10 20 20 20")
  message(FATAL_ERROR "installed tessolan-host printed '${last_output}'")
endif()
message(STATUS "installed package found and used: linked host, loading host and tessolan-host all ran")
