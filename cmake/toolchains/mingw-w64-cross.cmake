# SPDX-License-Identifier: MIT
# Windows, cross-compiled with MinGW-w64 for a triplet (the posix thread
# model, which the tests' std::thread needs; the library itself uses no
# threads). Tests run under Wine.
#   TESSOLAN_CROSS_TRIPLET   x86_64-w64-mingw32 or i686-w64-mingw32 (the preset sets it)
if(NOT TESSOLAN_CROSS_TRIPLET)
  message(FATAL_ERROR "mingw-w64-cross.cmake: set TESSOLAN_CROSS_TRIPLET, e.g. -DTESSOLAN_CROSS_TRIPLET=x86_64-w64-mingw32")
endif()
# try_compile projects read this file again and need the same setting.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSOLAN_CROSS_TRIPLET)

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${TESSOLAN_CROSS_TRIPLET}")
set(CMAKE_C_COMPILER ${TESSOLAN_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSOLAN_CROSS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSOLAN_CROSS_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSOLAN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../run-under-wine.sh")
