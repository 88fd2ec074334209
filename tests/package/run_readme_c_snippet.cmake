# SPDX-License-Identifier: MIT
# Compiles the C snippet of README.md as a user copies it (C99, -Wpedantic,
# warnings as errors) and runs it from the directory the snippet names,
# where the built library lies.
#   -DREADME=... -DC_COMPILER=... -DINCLUDE_DIR=... -DRUN_DIR=... -DWORK_DIR=... [-DDL_LIBS=...]
file(READ "${README}" readme)
string(FIND "${readme}" "```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README}: no ```c block")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" length)
string(SUBSTRING "${rest}" 0 ${length} snippet)

file(MAKE_DIRECTORY "${WORK_DIR}")
set(source "${WORK_DIR}/readme_snippet.c")
set(program "${WORK_DIR}/readme_snippet")
file(WRITE "${source}" "${snippet}")
execute_process(
  COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -Wpedantic -Werror "-I${INCLUDE_DIR}" "${source}" -o "${program}" ${DL_LIBS}
  RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the README's C snippet does not compile cleanly:\n${out}${err}")
endif()
execute_process(COMMAND "${program}" WORKING_DIRECTORY "${RUN_DIR}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "^10 10 10 20 20 20\n$")
  message(FATAL_ERROR "the README's C snippet, run from ${RUN_DIR}, exited ${code} and printed '${out}' '${err}'")
endif()
