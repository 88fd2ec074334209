# SPDX-License-Identifier: MIT
# Configures the project afresh with the tests off and the benchmarks on, and
# builds the benchmark that drives every kernel set through the test entry:
# it must link without the test suite.
#   -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
          -DTESSOLAN_BUILD_TESTS=OFF -DTESSOLAN_BUILD_BENCHMARKS=ON -DTESSOLAN_BUILD_EXAMPLES=OFF
          -DTESSOLAN_INSTALL=OFF "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "configured with the tests off and the benchmarks on: exit ${code}\n${out}\n${err}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target tessolan_kernel_roofline -j 4
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "built tessolan_kernel_roofline with the tests off: exit ${code}\n${out}\n${err}")
endif()
message(STATUS "the tests off and the benchmarks on: tessolan_kernel_roofline links")
