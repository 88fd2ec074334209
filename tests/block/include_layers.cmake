# SPDX-License-Identifier: MIT
# The block's folders are layers, and an include may only run downwards:
#   core            includes nothing of the block
#   dispatch        core
#   kernels         core, dispatch
#   exports         core, dispatch
#   test_entry      core, dispatch
# (kernels reach dispatch only for the kernel-set interface and the table's
# declarations; nothing but the build links the kernel files in.)
#
# cmake -DSOURCE_DIR=<src/ of the checkout> -P include_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "include_layers.cmake: SOURCE_DIR is not set")
endif()
set(allowed_core "")
set(allowed_dispatch core)
set(allowed_kernels core dispatch)
set(allowed_exports core dispatch)
set(allowed_test_entry core dispatch)
set(layers core dispatch kernels exports test_entry)

set(problems "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT layer IN_LIST layers)
    string(APPEND problems "\n  ${file}: not in one of the folders ${layers}")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    if(included STREQUAL "tessolan.h")
      continue()
    endif()
    if(NOT included MATCHES "^([^/]+)/")
      string(APPEND problems "\n  ${file}: includes \"${included}\" without its folder")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(NOT target STREQUAL layer AND NOT target IN_LIST allowed_${layer})
      string(APPEND problems "\n  ${file}: includes \"${included}\", but ${layer}/ may include only ${layer}/ and: ${allowed_${layer}}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Includes of the block that do not run downwards:${problems}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of the block, every include within its layer or below")
