# SPDX-License-Identifier: MIT
# Takes a snippet of README.md exactly as a user copies it, the first code
# block of its LANGUAGE, and runs it as the README says: the C one compiled
# (C99, -Wpedantic, warnings as errors) and run from the directory of the
# built library, where it loads it by file name; the C++ one compiled
# (C++20, the same warnings) against the library and run; the Python one
# run from a directory that holds the library where the snippet names it
# (build/release/bin, whatever build directory this is). Each must print
# what the README says it prints.
#   -DREADME=... -DLANGUAGE=c|cpp|python -DRUN_DIR=<library's directory> -DWORK_DIR=...
#   c, cpp: -DCOMPILER=... -DINCLUDE_DIR=... [-DDL_LIBS=...]   python: -DPYTHON=...
file(READ "${README}" readme)
string(FIND "${readme}" "```${LANGUAGE}\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README}: no ```${LANGUAGE} block")
endif()
string(LENGTH "```${LANGUAGE}\n" fence)
math(EXPR start "${start} + ${fence}")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" length)
string(SUBSTRING "${rest}" 0 ${length} snippet)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(program "${WORK_DIR}/readme_snippet")
if(LANGUAGE STREQUAL "c")
  set(source "${WORK_DIR}/host.c")
  set(compile "${COMPILER}" -std=c99 -Wall -Wextra -Wpedantic -Werror "-I${INCLUDE_DIR}" "${source}" -o "${program}"
      ${DL_LIBS})
  set(run "${program}")
  set(expected "10 10 10 20 20 20\n")
elseif(LANGUAGE STREQUAL "cpp")
  set(source "${WORK_DIR}/host.cpp")
  set(compile "${COMPILER}" -std=c++20 -Wall -Wextra -Wpedantic -Werror "-I${INCLUDE_DIR}" "${source}" -o "${program}"
      "-L${RUN_DIR}" -ltessolan "-Wl,-rpath,${RUN_DIR}")
  set(run "${program}")
  set(expected "7.5 7.5 7.5 7.5\n")
elseif(LANGUAGE STREQUAL "python")
  set(source "${WORK_DIR}/block.py")
  set(compile "")
  set(run "${PYTHON}" "${source}")
  set(expected "[10.0, 10.0, 10.0, 20.0, 20.0, 20.0]\n")
  # The snippet names build/release/bin/libtessolan.so from the top of the source tree.
  file(MAKE_DIRECTORY "${WORK_DIR}/tree/build/release")
  file(CREATE_LINK "${RUN_DIR}" "${WORK_DIR}/tree/build/release/bin" SYMBOLIC)
  set(RUN_DIR "${WORK_DIR}/tree")
else()
  message(FATAL_ERROR "LANGUAGE is c, cpp or python, not '${LANGUAGE}'")
endif()
file(WRITE "${source}" "${snippet}")
if(compile)
  execute_process(COMMAND ${compile} RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the README's ${LANGUAGE} snippet does not compile cleanly:\n${out}${err}")
  endif()
endif()
execute_process(COMMAND ${run} WORKING_DIRECTORY "${RUN_DIR}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "the README's ${LANGUAGE} snippet, run from ${RUN_DIR}, exited ${code} and printed "
                      "'${out}' '${err}', expected '${expected}'")
endif()
message(STATUS "the README's ${LANGUAGE} snippet ran as saved and printed ${expected}")
