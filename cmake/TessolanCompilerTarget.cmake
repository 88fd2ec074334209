# SPDX-License-Identifier: MIT
# What the C++ compiler generates code for, read from its own predefined
# macros, as the kernels' sources read it: a toolchain file may leave
# CMAKE_SYSTEM_PROCESSOR empty or spell it in its own way.
#   TESSOLAN_COMPILER_TARGETS_X86      32- or 64-bit x86
#   TESSOLAN_COMPILER_TARGETS_X86_64   64-bit x86
#   TESSOLAN_COMPILER_TARGETS_ARM64    64-bit ARM
include(CheckCXXSourceCompiles)

function(tessolan_check_compiler_target variable condition)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("
#if !(${condition})
#error the compiler targets another processor
#endif
int main() { return 0; }" ${variable})
endfunction()

tessolan_check_compiler_target(TESSOLAN_COMPILER_TARGETS_X86
  "defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)")
tessolan_check_compiler_target(TESSOLAN_COMPILER_TARGETS_X86_64
  "defined(__x86_64__) || defined(_M_X64)")
tessolan_check_compiler_target(TESSOLAN_COMPILER_TARGETS_ARM64
  "defined(__aarch64__) || defined(_M_ARM64)")
