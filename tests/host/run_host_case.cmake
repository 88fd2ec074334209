# SPDX-License-Identifier: MIT
# Runs tessolan-host once and checks its exit code, standard output and
# standard error.
#   -DCASE_HOST=path  -DCASE_ARGS=a;b;c  -DCASE_STDIN=text or -DCASE_STDIN_FILE=path  -DCASE_EXIT=n
#   -DCASE_STDOUT=text or -DCASE_STDOUT_MATCHES=regex  -DCASE_STDERR=regex  [-DEMULATOR=cmd;args]
#   [-DCASE_STDOUT_FILE=path] (standard output goes there, not checked)  [-DCASE_WORKING_DIRECTORY=dir]
# In CASE_STDIN, \n, \r and \xHH (not \x00) stand for those bytes.

# Every argument is a -D setting, -P or this script: anything else is a
# piece of a value split at a list character, which would leave the check
# only the first piece.
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 1 ${last})
  set(argument "${CMAKE_ARGV${index}}")
  if(NOT argument MATCHES "^-D[A-Z_]+=" AND NOT argument STREQUAL "-P" AND NOT argument STREQUAL CMAKE_SCRIPT_MODE_FILE)
    message(FATAL_ERROR "host case ${NAME}: argument '${argument}' is a piece of a split value")
  endif()
endforeach()

if(DEFINED CASE_STDIN_FILE)
  set(input_file "${CASE_STDIN_FILE}")
else()
  set(stdin_text "${CASE_STDIN}")
  string(REPLACE "\\n" "\n" stdin_text "${stdin_text}")
  string(REPLACE "\\r" "\r" stdin_text "${stdin_text}")
  while(stdin_text MATCHES "\\\\x([0-9a-fA-F][0-9a-fA-F])")
    math(EXPR byte "0x${CMAKE_MATCH_1}")
    string(ASCII ${byte} byte_text)
    string(REPLACE "\\x${CMAKE_MATCH_1}" "${byte_text}" stdin_text "${stdin_text}")
  endwhile()
  set(input_file "${CMAKE_CURRENT_BINARY_DIR}/host_case_${NAME}.in")
  file(WRITE "${input_file}" "${stdin_text}")
endif()
if(DEFINED CASE_STDOUT_FILE)
  set(output OUTPUT_FILE "${CASE_STDOUT_FILE}")
  set(CASE_STDOUT "")
else()
  set(output OUTPUT_VARIABLE out)
endif()
if(NOT DEFINED CASE_WORKING_DIRECTORY)
  set(CASE_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endif()
execute_process(
  COMMAND ${EMULATOR} "${CASE_HOST}" ${CASE_ARGS}
  WORKING_DIRECTORY "${CASE_WORKING_DIRECTORY}"
  INPUT_FILE "${input_file}"
  ${output}
  ERROR_VARIABLE err
  RESULT_VARIABLE code)
if(NOT DEFINED CASE_STDIN_FILE)
  file(REMOVE "${input_file}")
endif()
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\\n" "\n" expected_out "${CASE_STDOUT}")
set(problems "")
if(NOT code STREQUAL CASE_EXIT)
  string(APPEND problems "exit code ${code}, expected ${CASE_EXIT}\n")
endif()
if(DEFINED CASE_STDOUT_MATCHES)
  if(NOT out MATCHES "${CASE_STDOUT_MATCHES}")
    string(APPEND problems "standard output:\n${out}\nexpected to match: ${CASE_STDOUT_MATCHES}\n")
  endif()
elseif(NOT out STREQUAL expected_out)
  string(APPEND problems "standard output:\n${out}\nexpected:\n${expected_out}\n")
endif()
if(DEFINED CASE_STDERR AND NOT err MATCHES "${CASE_STDERR}")
  string(APPEND problems "standard error:\n${err}\nexpected to match: ${CASE_STDERR}\n")
endif()
if(NOT DEFINED CASE_STDERR AND NOT err STREQUAL "")
  string(APPEND problems "unexpected standard error:\n${err}\n")
endif()
if(problems)
  message(FATAL_ERROR "tessolan-host ${CASE_ARGS}:\n${problems}")
endif()
