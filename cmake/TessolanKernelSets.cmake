# SPDX-License-Identifier: MIT
# The kernel sets, as the one list of them names them: the table in
# src/dispatch/kernel_table.cpp, read row by row, so that the build, the
# benchmarks and the tests that need the sets by name derive them from it.
# Sets, in the table's order (best first, the portable set last):
#   TESSOLAN_KERNEL_SETS          every set of every family
#   TESSOLAN_KERNEL_SETS_X86      the vector sets where the compiler targets x86
#   TESSOLAN_KERNEL_SETS_ARM64    the vector sets where it targets 64-bit ARM
#   TESSOLAN_KERNEL_SET_<set>_REQUIRES   the processor features the set
#                                 needs (cpu_avx2 becomes avx2), empty for none
# Usable from a project and from a script (cmake -P), given the checkout
# as TESSOLAN_SOURCE_DIR or as the parent of this file's folder.
if(NOT DEFINED TESSOLAN_SOURCE_DIR)
  get_filename_component(TESSOLAN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(tessolan_kernel_table "${TESSOLAN_SOURCE_DIR}/src/dispatch/kernel_table.cpp")
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tessolan_kernel_table}")
endif()
file(STRINGS "${tessolan_kernel_table}" tessolan_table_lines
  REGEX "^(#if TESSOLAN_X86_KERNELS|#elif TESSOLAN_ARM64_KERNELS|#endif|    {&[a-z0-9]+_kernels, [^}]*},)")
set(TESSOLAN_KERNEL_SETS "")
set(TESSOLAN_KERNEL_SETS_X86 "")
set(TESSOLAN_KERNEL_SETS_ARM64 "")
set(tessolan_family "")
foreach(line IN LISTS tessolan_table_lines)
  if(line STREQUAL "#if TESSOLAN_X86_KERNELS")
    set(tessolan_family X86)
  elseif(line STREQUAL "#elif TESSOLAN_ARM64_KERNELS")
    set(tessolan_family ARM64)
  elseif(line STREQUAL "#endif")
    set(tessolan_family "")
  elseif(line MATCHES "{&([a-z0-9]+)_kernels, ([^}]*)}")
    set(set_name "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "cpu_[a-z0-9]+" required "${CMAKE_MATCH_2}")
    list(TRANSFORM required REPLACE "^cpu_" "")
    list(APPEND TESSOLAN_KERNEL_SETS "${set_name}")
    if(tessolan_family)
      list(APPEND TESSOLAN_KERNEL_SETS_${tessolan_family} "${set_name}")
    endif()
    set(TESSOLAN_KERNEL_SET_${set_name}_REQUIRES "${required}")
  endif()
endforeach()
if(NOT TESSOLAN_KERNEL_SETS_X86 OR NOT TESSOLAN_KERNEL_SETS_ARM64 OR NOT "portable" IN_LIST TESSOLAN_KERNEL_SETS)
  message(FATAL_ERROR "TessolanKernelSets.cmake: ${tessolan_kernel_table}: the rows were not found as "
    "\"    {&<set>_kernels, <features>},\" under #if TESSOLAN_X86_KERNELS and #elif TESSOLAN_ARM64_KERNELS")
endif()

# The set a processor with these features gets from the table of the given
# family: the first of its vector sets whose features it has, else portable.
function(tessolan_kernel_set_for out family features)
  foreach(set_name IN LISTS TESSOLAN_KERNEL_SETS_${family})
    set(missing ${TESSOLAN_KERNEL_SET_${set_name}_REQUIRES})
    list(REMOVE_ITEM missing ${features})
    if(NOT missing)
      set(${out} "${set_name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} portable PARENT_SCOPE)
endfunction()
