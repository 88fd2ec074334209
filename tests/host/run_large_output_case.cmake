# SPDX-License-Identifier: MIT
# Runs tessolan-host on a large case that tessolan_large_output_texts
# writes, and compares its standard output with the expected text.
#   -DTEXTS=path -DHOST=path -DKIND=name -DDIRECTORY=dir [-DEMULATOR=cmd;args]
file(MAKE_DIRECTORY "${DIRECTORY}")
set(input "${DIRECTORY}/${KIND}.in")
set(expected "${DIRECTORY}/${KIND}.expected")
set(output "${DIRECTORY}/${KIND}.out")
execute_process(COMMAND ${EMULATOR} "${TEXTS}" ${KIND} "${input}" "${expected}"
  OUTPUT_VARIABLE parameters RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "tessolan_large_output_texts ${KIND} failed: ${code}")
endif()
string(STRIP "${parameters}" parameters)
separate_arguments(parameters)
execute_process(COMMAND ${EMULATOR} "${HOST}" ${parameters}
  INPUT_FILE "${input}" OUTPUT_FILE "${output}" ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "tessolan-host ${parameters}: exit ${code}, standard error: ${err}")
endif()
file(SIZE "${output}" got_bytes)
file(SIZE "${expected}" expected_bytes)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files --ignore-eol "${output}" "${expected}" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "tessolan-host ${parameters}: ${got_bytes} bytes of output differ from the ${expected_bytes} expected (${output} against ${expected})")
endif()
file(REMOVE "${input}" "${expected}" "${output}")
message(STATUS "${KIND}: ${got_bytes} bytes as expected")
