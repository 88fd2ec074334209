# SPDX-License-Identifier: MIT
# The block's folders are layers, and an include may only run downwards:
#   core            includes nothing of the block
#   kernels         core
#   dispatch        core, kernels
#   exports         core, kernels, dispatch
#   test_entry      core, kernels, dispatch
# so that includes follow calls: the dispatch side (table, detection, plan)
# calls the kernel sets through their interface, kept with the kernels,
# and the kernels call the definitions.
#
# cmake -DSOURCE_DIR=<src/ of the checkout> -P include_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "include_layers.cmake: SOURCE_DIR is not set")
endif()
set(allowed_core "")
set(allowed_kernels core)
set(allowed_dispatch core kernels)
set(allowed_exports core kernels dispatch)
set(allowed_test_entry core kernels dispatch)
set(layers core kernels dispatch exports test_entry)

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
