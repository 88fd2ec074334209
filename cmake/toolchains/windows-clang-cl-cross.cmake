# SPDX-License-Identifier: MIT
# Windows with the MSVC ABI, cross-compiled on Linux with Debian's clang-cl
# and lld-link and no Windows SDK: the block needs nothing from the system,
# so only the library is built (no host, no tests: without the SDK's C
# runtime and import libraries nothing here could link a program). Its
# tests run under Wine from a MinGW-w64 build pointed at this DLL
# (.ci/run-cross-suite). On Windows, use Visual Studio's clang-cl and no
# toolchain file instead (docs/building.md).
#   TESSOLAN_CROSS_TRIPLET   x86_64-pc-windows-msvc, i686-pc-windows-msvc or
#                            aarch64-pc-windows-msvc (the preset sets it)
#   TESSOLAN_LLVM_SUFFIX     the suffix of Debian's LLVM tools, -14 by default
if(NOT TESSOLAN_CROSS_TRIPLET MATCHES "^(x86_64|i686|aarch64)-pc-windows-msvc$")
  message(FATAL_ERROR "windows-clang-cl-cross.cmake: set TESSOLAN_CROSS_TRIPLET to x86_64-, i686- or aarch64-pc-windows-msvc")
endif()
if(NOT DEFINED TESSOLAN_LLVM_SUFFIX)
  set(TESSOLAN_LLVM_SUFFIX -14)
endif()
# try_compile projects read this file again and need the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSOLAN_CROSS_TRIPLET TESSOLAN_LLVM_SUFFIX)

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" processor "${TESSOLAN_CROSS_TRIPLET}")
set(CMAKE_SYSTEM_PROCESSOR ${processor})
foreach(language C CXX)
  set(CMAKE_${language}_COMPILER clang-cl${TESSOLAN_LLVM_SUFFIX})
  set(CMAKE_${language}_COMPILER_TARGET ${TESSOLAN_CROSS_TRIPLET})
endforeach()
set(CMAKE_LINKER lld-link${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_AR llvm-lib${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_RC_COMPILER llvm-rc${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_MT llvm-mt${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_OBJDUMP llvm-objdump${TESSOLAN_LLVM_SUFFIX})
# The SDK's import libraries, which CMake names for every link, are absent.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
# With no SDK there is no C runtime to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
