# SPDX-License-Identifier: MIT
# macOS, cross-compiled on Linux with Debian's clang and ld64.lld and no
# SDK at all: the block needs nothing from the system, so only the library
# is built (no host, no tests: nothing here could link a program for macOS).
# On a Mac, build with Apple's own toolchain and no toolchain file instead
# (docs/building.md).
#   TESSOLAN_CROSS_TRIPLET   arm64-apple-macos or x86_64-apple-macos (the
#                            preset sets it; the oldest macOS release is
#                            CMAKE_OSX_DEPLOYMENT_TARGET's, in CMakeLists.txt)
#   TESSOLAN_LLVM_SUFFIX     the suffix of Debian's LLVM tools, -14 by default
if(NOT TESSOLAN_CROSS_TRIPLET MATCHES "^(arm64|x86_64)-apple-macos$")
  message(FATAL_ERROR "darwin-clang-cross.cmake: set TESSOLAN_CROSS_TRIPLET to arm64-apple-macos or x86_64-apple-macos")
endif()
if(NOT DEFINED TESSOLAN_LLVM_SUFFIX)
  set(TESSOLAN_LLVM_SUFFIX -14)
endif()
# try_compile projects read this file again and need the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSOLAN_CROSS_TRIPLET TESSOLAN_LLVM_SUFFIX)
string(REGEX REPLACE "-.*" "" architecture "${TESSOLAN_CROSS_TRIPLET}")

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${architecture})
set(CMAKE_OSX_ARCHITECTURES ${architecture} CACHE STRING "")
set(CMAKE_OSX_SYSROOT "" CACHE PATH "No SDK: the block needs none")
foreach(language C CXX)
  set(CMAKE_${language}_COMPILER clang${TESSOLAN_LLVM_SUFFIX})
  set(CMAKE_${language}_COMPILER_TARGET ${TESSOLAN_CROSS_TRIPLET})
endforeach()
set(CMAKE_CXX_COMPILER clang++${TESSOLAN_LLVM_SUFFIX})
# macOS's C++ library, as Apple's clang assumes (the block uses none of it).
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
# clang's Darwin driver runs ld64.lld when told to use lld.
foreach(kind SHARED MODULE EXE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT -fuse-ld=lld)
endforeach()
set(CMAKE_AR llvm-ar${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_RANLIB llvm-ranlib${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_NM llvm-nm${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_OBJDUMP llvm-objdump${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_STRIP llvm-strip${TESSOLAN_LLVM_SUFFIX})
set(CMAKE_INSTALL_NAME_TOOL llvm-install-name-tool${TESSOLAN_LLVM_SUFFIX})
# With no SDK there is no C library to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
