# SPDX-License-Identifier: MIT
# Linux on another processor, cross-compiled with Debian's GCC for a GNU
# triplet, its tests run under an emulator (qemu-user) or natively.
#   TESSOLAN_CROSS_TRIPLET   the triplet, e.g. aarch64-linux-gnu (the preset sets it)
#   TESSOLAN_CROSS_EMULATOR  what runs its programs, e.g. qemu-aarch64; empty to run them natively
if(NOT TESSOLAN_CROSS_TRIPLET)
  message(FATAL_ERROR "linux-gnu-cross.cmake: set TESSOLAN_CROSS_TRIPLET, e.g. -DTESSOLAN_CROSS_TRIPLET=aarch64-linux-gnu")
endif()
# try_compile projects read this file again and need the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSOLAN_CROSS_TRIPLET TESSOLAN_CROSS_EMULATOR)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${TESSOLAN_CROSS_TRIPLET}")
set(CMAKE_C_COMPILER ${TESSOLAN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TESSOLAN_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSOLAN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(TESSOLAN_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSOLAN_CROSS_EMULATOR} -L /usr/${TESSOLAN_CROSS_TRIPLET})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    # A processor with every feature, branch target identification
    # included: code marked for it then faults on an indirect branch that
    # lands anywhere but a landing pad.
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu max)
  endif()
endif()
