# SPDX-License-Identifier: MIT
# The release as its documents tell it: packaging/release.sh --help starts
# with its usage and names both options; the README's release section and
# docs/releasing.md explain --platforms and --skip-tests; and every
# documented apt install of .deb files from dist/ names one architecture,
# since the packages of both lie there side by side and apt refuses two
# of a kind.
#   -DSOURCE_DIR=... -DBASH=...
execute_process(COMMAND "${BASH}" "${SOURCE_DIR}/packaging/release.sh" --help
  RESULT_VARIABLE code OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT help MATCHES "^usage: bash packaging/release.sh "
   OR NOT help MATCHES "--platforms" OR NOT help MATCHES "--skip-tests")
  message(FATAL_ERROR "release.sh --help (exit ${code}) does not start with its usage naming --platforms "
                      "and --skip-tests:\n${help}${err}")
endif()

file(READ "${SOURCE_DIR}/README.md" readme)
string(REGEX MATCH "\n### Release archives and Debian packages\n.*" release_section "${readme}")
string(REGEX REPLACE "(.)\n## .*" "\\1" release_section "${release_section}")
file(READ "${SOURCE_DIR}/docs/releasing.md" releasing)
set(missing "")
foreach(document_and_text IN ITEMS "README.md's release section:release_section" "docs/releasing.md:releasing")
  string(REGEX REPLACE ":[a-z_]+$" "" document "${document_and_text}")
  string(REGEX REPLACE "^.*:" "" variable "${document_and_text}")
  foreach(option --platforms --skip-tests)
    if(NOT "${${variable}}" MATCHES "`[^`]*${option}[^`]*`")
      list(APPEND missing "${document} does not name ${option}")
    endif()
  endforeach()
endforeach()

# apt install lines with .deb files: each glob names one architecture.
set(architecture "_(amd64|arm64|ARCH)\\.deb$")
file(GLOB documents "${SOURCE_DIR}/*.md" "${SOURCE_DIR}/docs/*.md" "${SOURCE_DIR}/packaging/*.md.in")
foreach(document IN LISTS documents)
  file(STRINGS "${document}" lines REGEX "apt(-get)? install [^`]*\\.deb")
  foreach(line IN LISTS lines)
    string(REPLACE "$(dpkg --print-architecture)" "ARCH" words "${line}")
    string(REGEX MATCHALL "[^ `]*\\.deb" debs "${words}")
    foreach(deb IN LISTS debs)
      if(NOT deb MATCHES "${architecture}")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${document}")
        list(APPEND missing "${shown}: '${deb}' names no architecture: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the release instructions:\n  ${missing}")
endif()
message(STATUS "release.sh --help starts with its usage; both options are documented; every apt line names its architecture")
