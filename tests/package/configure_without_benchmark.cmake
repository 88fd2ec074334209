# SPDX-License-Identifier: MIT
# Configures the project afresh where Google Benchmark cannot be found: the
# configuration must succeed and say that the benchmarks are skipped.
#   -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
          -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "-DCMAKE_C_COMPILER=${C_COMPILER}"
          "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "Google Benchmark not found: the benchmarks are skipped")
  message(FATAL_ERROR "configured without Google Benchmark: exit ${code}\n${out}\n${err}")
endif()
message(STATUS "configured without Google Benchmark: the benchmarks skipped, with a message")
