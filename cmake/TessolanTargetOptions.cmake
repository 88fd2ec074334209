# SPDX-License-Identifier: MIT
# Settings shared by every target of the project, set per target.

set(TESSOLAN_SANITIZE "" CACHE STRING
    "Sanitizers for every target, comma-separated (e.g. address,undefined,float-cast-overflow)")

# C++20, high warnings, and the sanitizers chosen for this build.
function(tessolan_target_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  set(gnu_warnings -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wcast-qual -Wnon-virtual-dtor -Wold-style-cast -Wundef)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # clang-cl: the rest of the warnings other compilers give.
      list(TRANSFORM gnu_warnings PREPEND /clang:)
      target_compile_options(${target} PRIVATE ${gnu_warnings})
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra ${gnu_warnings})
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
  elseif(TESSOLAN_REPRODUCIBLE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE
      "/clang:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=tessolan"
      "/clang:-ffile-prefix-map=${PROJECT_BINARY_DIR}=tessolan-build")
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE "LINKER:--no-insert-timestamp")
  elseif(MSVC)
    # The MSVC tools' time stamps become a hash of the contents.
    target_compile_options(${target} PRIVATE /Brepro)
    target_link_options(${target} PRIVATE /Brepro)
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
# no exceptions or RTTI, no code run at load, exactly two exports. Its code
# calls nothing outside itself, so it is built without a stack protector
# (whose failure handler lives in the C library) and, on x86 Linux and
# aarch64, with the landing pads and return-address checks that
# control-flow protection asks of every function reached indirectly.
function(tessolan_block_library_options target)
  if(MSVC AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "tessolan: Microsoft's cl.exe cannot build the block, whose kernels use GNU vector "
                        "extensions; use clang-cl, which Visual Studio ships (-T ClangCL, or "
                        "-DCMAKE_CXX_COMPILER=clang-cl)")
  endif()
  tessolan_target_defaults(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  if(MSVC)
    # clang-cl, the MSVC ABI: the same, in its spellings, and no default
    # library named in the objects. Static locals initialised without the
    # runtime's thread-safe guards, which would bring a thread-local storage
    # directory. Without an SDK there are no hosted headers, so the
    # compiler is told that the block is freestanding.
    target_compile_options(${target} PRIVATE /GR- /EHs-c- /Zc:threadSafeInit- /fp:precise /GS- /Zl
      /clang:-ffreestanding)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
      # Unwind data for every function (clang-cl 14 leaves it out unless
      # asked), so that Windows can unwind through the block to a host's
      # exception handler, as from a fault on a host array too small.
      target_compile_options(${target} PRIVATE /clang:-fasynchronous-unwind-tables)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-fast-math)
    if(NOT TESSOLAN_SANITIZE)
      target_compile_options(${target} PRIVATE -fno-stack-protector)
    endif()
    if(APPLE)
      # Built with or without an SDK alike (with none, the intrinsic headers
      # must not reach for the C library's).
      target_compile_options(${target} PRIVATE -ffreestanding)
    endif()
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TESSOLAN_SANITIZE)
    if(TESSOLAN_COMPILER_TARGETS_X86)
      target_compile_options(${target} PRIVATE -fcf-protection=full)
    elseif(TESSOLAN_COMPILER_TARGETS_ARM64)
      target_compile_options(${target} PRIVATE -mbranch-protection=standard)
    endif()
  endif()
endfunction()

# Link rules for the shared library itself. It is linked with no start
# files and no libraries at all, so that nothing of the C or compiler
# runtime comes along: nothing runs when it is loaded, on a thread's start
# or exit, or when it is unloaded, and it imports nothing. A call the
# compiler emits on its own (memcpy, memset, a stack probe, a stack
# protector's handler) then has nothing to bind to and fails the link.
# Sanitized builds, which ship nowhere, keep the runtime their checks call.
function(tessolan_shared_library_link_options target)
  set(exports_map "${PROJECT_SOURCE_DIR}/src/exports/exports.map")
  set(freestanding OFF)
  if(NOT MSVC AND NOT TESSOLAN_SANITIZE)
    set(freestanding ON)
    target_link_options(${target} PRIVATE -nostdlib -nostartfiles)
  endif()
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    if(MSVC)
      # lld-link (or link.exe): the same marks in the MSVC linker's
      # spellings, and no C runtime or system library. x86 has no
      # exception handlers to register (NO_SEH).
      target_link_options(${target} PRIVATE /NOENTRY /NODEFAULTLIB /DYNAMICBASE /NXCOMPAT /MANIFEST:NO)
      if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        target_link_options(${target} PRIVATE /HIGHENTROPYVA)
      else()
        target_link_options(${target} PRIVATE /SAFESEH:NO)
        if(CMAKE_LINKER MATCHES "lld-link")
          # lld-link's own spelling of NO_SEH; link.exe has none.
          target_link_options(${target} PRIVATE /noseh)
        endif()
      endif()
    elseif(MINGW)
      # No entry point, so that the loader calls nothing in the DLL (said
      # outright: ld would look for the runtime's entry, and warn). Relocatable
      # at a random base, data never executable; x86 has no exception
      # handlers to register. Without auto-import, whose link script keeps
      # relocated constants writable in .data, the constant tables (the
      # kernel sets, the update plans) lie in read-only .rdata, as RELRO
      # leaves them on Linux.
      target_link_options(${target} PRIVATE
        "LINKER:--entry=0" "LINKER:--no-undefined" "LINKER:--disable-runtime-pseudo-reloc"
        "LINKER:--disable-auto-import" "LINKER:--dynamicbase" "LINKER:--nxcompat")
      if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        target_link_options(${target} PRIVATE "LINKER:--high-entropy-va")
      else()
        target_link_options(${target} PRIVATE "LINKER:--no-seh")
      endif()
    endif()
  elseif(APPLE)
    # A Mach-O dylib that needs no other (not even libSystem), found through
    # the host's run paths, versioned in the Mach-O way: compatible with
    # every release of this major version, current at this one. The linker
    # signs it ad hoc, as arm64 macOS requires of all code (told to, so
    # that the x86-64 build is signed too).
    set(exports_list "${PROJECT_SOURCE_DIR}/src/exports/exports.exp")
    target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${exports_list}" "LINKER:-adhoc_codesign")
    set_target_properties(${target} PROPERTIES
      INSTALL_NAME_DIR "@rpath" BUILD_WITH_INSTALL_NAME_DIR ON
      MACHO_COMPATIBILITY_VERSION "${PROJECT_VERSION_MAJOR}.0.0"
      MACHO_CURRENT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports_list}")
  else()
    # Read-only data apart from the code, relocations read-only and bound
    # at load, a stack that is not executable.
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${exports_map}"
      "LINKER:-z,separate-code" "LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,noexecstack")
    if(freestanding)
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports_map}")
  endif()
endfunction()

# Hardening for the programs an installation ships and the code they are
# built from: stack protection and checked libc calls in optimised builds;
# on ELF platforms a read-only, bound-at-load relocation table; on Windows
# a relocatable image with data never executable, and the x86 program able
# to use 4 GiB of address space. macOS gives every program a random base
# and data that is never executable by itself; its C library checks the
# calls too.
function(tessolan_hardening target)
  get_target_property(type ${target} TYPE)
  set(linked ON)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    set(linked OFF)
  endif()
  if(MSVC)
    # The MSVC ABI's stack protection is its security cookie (/GS, on
    # unless turned off); the image marks are the linker's.
    target_compile_options(${target} PRIVATE /GS)
    if(linked)
      target_link_options(${target} PRIVATE /DYNAMICBASE /NXCOMPAT)
      if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        target_link_options(${target} PRIVATE /HIGHENTROPYVA)
      elseif(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE /LARGEADDRESSAWARE)
      endif()
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(NOT TESSOLAN_SANITIZE)
    # The C library checks these only when optimising, and warns otherwise.
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  if(WIN32)
    # MinGW's stack protector and checked calls come from libssp, which
    # the compiler links in when told at link time as well, in every
    # program that links this code.
    target_link_options(${target} INTERFACE -fstack-protector-strong)
  endif()
  if(NOT linked OR APPLE)
    return()
  endif()
  if(WIN32)
    target_link_options(${target} PRIVATE -fstack-protector-strong
      "LINKER:--dynamicbase" "LINKER:--nxcompat")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      target_link_options(${target} PRIVATE "LINKER:--high-entropy-va")
    elseif(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE "LINKER:--large-address-aware")
    endif()
  else()
    target_link_options(${target} PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
  endif()
endfunction()
