# SPDX-License-Identifier: MIT
# The command docs/releasing.md gives to read the library's version text
# prints exactly "tessolan VERSION", from the library as built and from a
# stripped copy, as the archives and packages hold it.
#   -DDOCUMENT=docs/releasing.md -DLIBRARY=... -DVERSION=... -DSTRIP=... -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
file(READ "${DOCUMENT}" text)
if(NOT text MATCHES "```sh\n(strings [^\n]*libtessolan\\.so[^\n]*)\n```")
  message(FATAL_ERROR "${DOCUMENT} gives no sh block with a strings command on libtessolan.so")
endif()
set(command "${CMAKE_MATCH_1}")
file(MAKE_DIRECTORY "${WORK_DIR}/built" "${WORK_DIR}/stripped")
file(COPY "${LIBRARY}" DESTINATION "${WORK_DIR}/built")
file(COPY "${LIBRARY}" DESTINATION "${WORK_DIR}/stripped")
execute_process(COMMAND "${STRIP}" "${WORK_DIR}/stripped/libtessolan.so" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${STRIP} failed on a copy of ${LIBRARY}")
endif()
foreach(form built stripped)
  execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${WORK_DIR}/${form}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT out STREQUAL "tessolan ${VERSION}\n")
    message(FATAL_ERROR "'${command}' on the ${form} library printed\n${out}${err}(exit ${code}), "
                        "not the one line 'tessolan ${VERSION}'")
  endif()
endforeach()
message(STATUS "'${command}' prints 'tessolan ${VERSION}' from the library built and stripped")
