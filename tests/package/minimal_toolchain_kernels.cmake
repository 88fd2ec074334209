# SPDX-License-Identifier: MIT
# A user's own cross toolchain file may set nothing but the system name and
# the compilers. Configures such a build for Windows x64 and for 64-bit ARM
# Linux, builds only the library, and checks that it carries the vector
# kernel sets of that target (their names are text in the library) and that
# the build read the target from the compiler, as the x86-only suites are
# gated on it (CMAKE_SYSTEM_PROCESSOR is left empty here). Skips,
# saying so, a target whose cross compilers are missing.
#
# cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch> [-DGENERATOR=<name>] -P minimal_toolchain_kernels.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "minimal_toolchain_kernels.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT GENERATOR)
  set(GENERATOR "Unix Makefiles")
endif()
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)

# The sets each family must carry, from the kernel table.
set(TESSOLAN_SOURCE_DIR "${SOURCE_DIR}")
include("${SOURCE_DIR}/cmake/TessolanKernelSets.cmake")
list(JOIN TESSOLAN_KERNEL_SETS "|" every_set)

# name | system | C compiler | C++ compiler | library file | x86 | family
set(targets
  "windows-x64|Windows|x86_64-w64-mingw32-gcc|x86_64-w64-mingw32-g++|tessolan.dll|1|X86"
  "linux-aarch64|Linux|aarch64-linux-gnu-gcc|aarch64-linux-gnu-g++|libtessolan.so|0|ARM64")

set(checked 0)
foreach(target IN LISTS targets)
  string(REPLACE "|" ";" fields "${target}")
  list(POP_FRONT fields name system c_compiler cxx_compiler library x86 family)
  set(sets ${TESSOLAN_KERNEL_SETS_${family}})
  find_program(c_path NAMES ${c_compiler} NO_CACHE)
  find_program(cxx_path NAMES ${cxx_compiler} NO_CACHE)
  if(NOT c_path OR NOT cxx_path)
    message(STATUS "${name}: ${c_compiler} or ${cxx_compiler} not found, not checked")
    continue()
  endif()

  set(build "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}")
  file(WRITE "${build}/toolchain.cmake"
    "set(CMAKE_SYSTEM_NAME ${system})\n"
    "set(CMAKE_C_COMPILER ${c_compiler})\n"
    "set(CMAKE_CXX_COMPILER ${cxx_compiler})\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}/tree" -G "${GENERATOR}"
            "-DCMAKE_TOOLCHAIN_FILE=${build}/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
            -DBUILD_TESTING=OFF -DTESSOLAN_BUILD_TOOLS=OFF -DTESSOLAN_INSTALL=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: configuring with a minimal toolchain file failed:\n${output}")
  endif()
  file(STRINGS "${build}/tree/CMakeCache.txt" read_target REGEX "^TESSOLAN_COMPILER_TARGETS_X86:")
  string(REGEX REPLACE ".*=" "" read_target "${read_target}")
  if((read_target AND NOT x86) OR (x86 AND NOT read_target))
    message(FATAL_ERROR "${name}: the build read TESSOLAN_COMPILER_TARGETS_X86 as '${read_target}', expected ${x86}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${build}/tree" --target tessolan --parallel ${jobs}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: building the library with a minimal toolchain file failed:\n${output}")
  endif()

  file(GLOB_RECURSE found "${build}/tree/${library}" "${build}/tree/*/${library}")
  if(NOT found)
    message(FATAL_ERROR "${name}: the build made no ${library} under ${build}/tree")
  endif()
  list(GET found 0 file)
  file(STRINGS "${file}" names LENGTH_MINIMUM 4 REGEX "^(${every_set})$")
  foreach(set IN LISTS sets)
    if(NOT set IN_LIST names)
      message(FATAL_ERROR "${name}: ${file} carries no ${set} kernel set (it names: ${names})")
    endif()
  endforeach()
  string(REPLACE ";" ", " listed "${sets}")
  message(STATUS "${name}: ${library} carries ${listed}")
  math(EXPR checked "${checked} + 1")
endforeach()

if(checked EQUAL 0)
  message(STATUS "SKIPPED: no cross compilers for a minimal-toolchain build")
endif()
