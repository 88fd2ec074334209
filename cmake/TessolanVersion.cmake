# SPDX-License-Identifier: MIT
# The version is written once, in include/tessolan.h; the build reads it from
# there. Sets TESSOLAN_VERSION to MAJOR.MINOR.PATCH.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../include/tessolan.h" version_lines
     REGEX "^#define TESSOLAN_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(part MAJOR MINOR PATCH)
  set(value "")
  foreach(line IN LISTS version_lines)
    if(line MATCHES "^#define TESSOLAN_VERSION_${part} +([0-9]+)$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "include/tessolan.h: no line '#define TESSOLAN_VERSION_${part} <number>'")
  endif()
  set(version_${part} "${value}")
endforeach()
set(TESSOLAN_VERSION "${version_MAJOR}.${version_MINOR}.${version_PATCH}")
unset(version_lines)

# Run as a script (cmake -P cmake/TessolanVersion.cmake), it prints the
# version, so that the release script reads it by the same rule.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${TESSOLAN_VERSION}")
endif()
