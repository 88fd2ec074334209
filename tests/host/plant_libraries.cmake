# SPDX-License-Identifier: MIT
# Lays out copies of the host beside planted libraries, one folder per
# case, for the cases of where the host looks for its library and what it
# refuses to load:
#   beside-first/bin     the library beside the host, a stale one in ../lib
#   installed/bin        the library only in ../lib, the installed layout
#   out-of-layout/x      the library in ../lib of a host not in that layout
#   group-writable/bin   the library in a directory its group may write to
#   others-writable/bin  the same, writable by everyone
#   sticky/bin           the same, sticky like a shared temporary directory
#   writable-file/bin    the library file itself writable by others
#   fifo/bin             a FIFO where the library would be
# and, in PARENT (where a host of a parent project's layout is built into
# bin), the library in its libraries folder and a stale one in lib, where
# the host must not look first.
#   -DDIRECTORY=... -DHOST=... -DLIBRARY=... -DSTALE=... -DPARENT=...
file(REMOVE_RECURSE "${DIRECTORY}")
get_filename_component(host_name "${HOST}" NAME)
get_filename_component(library_name "${LIBRARY}" NAME)
set(mode_of_group-writable 775)
set(mode_of_others-writable 757)
set(mode_of_sticky 1777)
foreach(case beside-first/bin installed/bin out-of-layout/x group-writable/bin others-writable/bin sticky/bin
             writable-file/bin fifo/bin)
  set(bin "${DIRECTORY}/${case}")
  get_filename_component(root "${bin}" DIRECTORY)
  file(MAKE_DIRECTORY "${bin}" "${root}/lib")
  file(COPY_FILE "${HOST}" "${bin}/${host_name}")
  if(case MATCHES "^(installed|out-of-layout)/")
    file(COPY_FILE "${LIBRARY}" "${root}/lib/${library_name}")
  elseif(case STREQUAL "fifo/bin")
    execute_process(COMMAND mkfifo "${bin}/${library_name}" RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "mkfifo ${bin}/${library_name} failed: ${code}")
    endif()
  else()
    file(COPY_FILE "${LIBRARY}" "${bin}/${library_name}")
    file(COPY_FILE "${STALE}" "${root}/lib/${library_name}")
  endif()
  string(REGEX REPLACE "/.*" "" kind "${case}")
  if(DEFINED mode_of_${kind})
    execute_process(COMMAND chmod "${mode_of_${kind}}" "${bin}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(kind STREQUAL "writable-file")
    execute_process(COMMAND chmod 666 "${bin}/${library_name}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
file(REMOVE_RECURSE "${PARENT}/libraries" "${PARENT}/lib")
file(MAKE_DIRECTORY "${PARENT}/libraries" "${PARENT}/lib")
file(COPY_FILE "${LIBRARY}" "${PARENT}/libraries/${library_name}")
file(COPY_FILE "${STALE}" "${PARENT}/lib/${library_name}")
