# SPDX-License-Identifier: MIT
# Runs tessolan-host once and checks its exit code, standard output and
# standard error.
#   -DHOST=path  -DARGS=a;b;c  -DSTDIN=text  -DEXPECT_EXIT=n
#   -DEXPECT_STDOUT=text or -DEXPECT_STDOUT_MATCHES=regex  -DEXPECT_STDERR=regex  [-DEMULATOR=cmd;args]
#   [-DSTDOUT_FILE=path] (standard output goes there, not checked)  [-DWORKING_DIRECTORY=dir]
# In STDIN, \n, \r and \xHH (not \x00) stand for those bytes.
if(DEFINED STDIN)
  string(REPLACE "\\n" "\n" stdin_text "${STDIN}")
  string(REPLACE "\\r" "\r" stdin_text "${stdin_text}")
  while(stdin_text MATCHES "\\\\x([0-9a-fA-F][0-9a-fA-F])")
    math(EXPR byte "0x${CMAKE_MATCH_1}")
    string(ASCII ${byte} byte_text)
    string(REPLACE "\\x${CMAKE_MATCH_1}" "${byte_text}" stdin_text "${stdin_text}")
  endwhile()
else()
  set(stdin_text "")
endif()
set(input_file "${CMAKE_CURRENT_BINARY_DIR}/host_case_${NAME}.in")
file(WRITE "${input_file}" "${stdin_text}")
if(DEFINED STDOUT_FILE)
  set(output OUTPUT_FILE "${STDOUT_FILE}")
  set(EXPECT_STDOUT "")
else()
  set(output OUTPUT_VARIABLE out)
endif()
if(NOT DEFINED WORKING_DIRECTORY)
  set(WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endif()
execute_process(
  COMMAND ${EMULATOR} "${HOST}" ${ARGS}
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  INPUT_FILE "${input_file}"
  ${output}
  ERROR_VARIABLE err
  RESULT_VARIABLE code)
file(REMOVE "${input_file}")
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\\n" "\n" expected_out "${EXPECT_STDOUT}")
set(problems "")
if(NOT code STREQUAL EXPECT_EXIT)
  string(APPEND problems "exit code ${code}, expected ${EXPECT_EXIT}\n")
endif()
if(DEFINED EXPECT_STDOUT_MATCHES)
  if(NOT out MATCHES "${EXPECT_STDOUT_MATCHES}")
    string(APPEND problems "standard output:\n${out}\nexpected to match: ${EXPECT_STDOUT_MATCHES}\n")
  endif()
elseif(NOT out STREQUAL expected_out)
  string(APPEND problems "standard output:\n${out}\nexpected:\n${expected_out}\n")
endif()
if(DEFINED EXPECT_STDERR AND NOT err MATCHES "${EXPECT_STDERR}")
  string(APPEND problems "standard error:\n${err}\nexpected to match: ${EXPECT_STDERR}\n")
endif()
if(NOT DEFINED EXPECT_STDERR AND NOT err STREQUAL "")
  string(APPEND problems "unexpected standard error:\n${err}\n")
endif()
if(problems)
  message(FATAL_ERROR "tessolan-host ${ARGS}:\n${problems}")
endif()
