# SPDX-License-Identifier: MIT
# Settings shared by every target of the project, set per target.

set(TESSOLAN_SANITIZE "" CACHE STRING
    "Sanitizers for every target, comma-separated (e.g. address,undefined,float-cast-overflow)")

# C++20, high warnings, and the sanitizers chosen for this build.
function(tessolan_target_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wcast-qual -Wnon-virtual-dtor -Wold-style-cast -Wundef)
  endif()
  tessolan_sanitize(${target})
  tessolan_reproducible(${target})
  tessolan_default_optimisation(${target})
  get_target_property(type ${target} TYPE)
  if(MINGW AND type STREQUAL "EXECUTABLE")
    # Programs that run without MinGW's runtime DLLs beside them.
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# A single-configuration build that names no build type compiles with no
# optimisation at all. A top-level build then defaults to Release (see the
# top CMakeLists.txt); inside a parent project, whose build type is not
# ours to set, each of the block's own targets gets the Release flags
# instead, so that the block is as fast there as it is alone. A build type,
# or an optimisation option in CMAKE_<LANG>_FLAGS, chosen by the parent is
# left as it is.
function(tessolan_default_optimisation target)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config OR CMAKE_BUILD_TYPE)
    return()
  endif()
  foreach(language C CXX)
    if(CMAKE_${language}_FLAGS MATCHES "(^| )[-/]O")
      continue()
    endif()
    separate_arguments(flags NATIVE_COMMAND "${CMAKE_${language}_FLAGS_RELEASE}")
    foreach(flag IN LISTS flags)
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:${language}>:${flag}>")
    endforeach()
  endforeach()
endfunction()

# Binaries that do not depend on where or when they were built: source and
# build paths are mapped to fixed names (TESSOLAN_REPRODUCIBLE), and PE files
# carry no link time stamp.
function(tessolan_reproducible target)
  if(TESSOLAN_REPRODUCIBLE AND NOT MSVC)
    target_compile_options(${target} PRIVATE
      "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=tessolan"
      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=tessolan-build")
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE "LINKER:--no-insert-timestamp")
  endif()
endfunction()

# The sanitizers chosen for this build; every program that loads a
# sanitized library must carry them too.
function(tessolan_sanitize target)
  if(TESSOLAN_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=${TESSOLAN_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${TESSOLAN_SANITIZE})
  endif()
endfunction()

# What a library loaded into someone else's process needs: no C++ runtime,
# no exceptions or RTTI, no code run at load, exactly two exports.
function(tessolan_block_library_options target)
  tessolan_target_defaults(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE
      -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-fast-math)
  endif()
endfunction()

# Link rules for the shared library itself.
function(tessolan_shared_library_link_options target)
  set(exports_map "${PROJECT_SOURCE_DIR}/src/exports/exports.map")
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    if(MINGW)
      # The DLL must not need MinGW's runtime DLLs, which users lack.
      target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -Wl,--as-needed)
    endif()
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${exports_map}"
      "LINKER:--as-needed"
      "LINKER:-z,relro" "LINKER:-z,now")
    if(NOT TESSOLAN_SANITIZE)
      # Sanitizer runtimes are resolved from the host executable.
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports_map}")
  endif()
endfunction()

# Hardening for the programs an installation ships, on ELF platforms: stack
# protection, checked libc calls in optimised builds, and a read-only,
# bound-at-load relocation table. (The library is linked with the same
# relocation rules by tessolan_shared_library_link_options and calls no libc
# function.)
function(tessolan_hardening target)
  if(WIN32 OR APPLE OR MSVC)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(NOT TESSOLAN_SANITIZE)
    # Glibc checks these only when optimising, and warns otherwise.
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  target_link_options(${target} PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
endfunction()
