# SPDX-License-Identifier: MIT
# Configures, builds and tests a parent project that holds tessolan, either
# through add_subdirectory (tests/package/consumer/subproject) or through
# FetchContent from a local git repository made of this source tree
# (tests/package/consumer/fetch_content). The parent names no build type.
# Checks that only the library and the host were built, that every one of
# the block's sources was compiled optimised while the parent's own were
# left as the parent set them, and that the host finds the library from the
# parent's folders. Then a parent that asks for Debug gets Debug.
#   -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#   -DHOW=add_subdirectory|FetchContent [-DGIT=...] -DRELEASE_FLAGS="..."
file(REMOVE_RECURSE "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

set(build "${WORK_DIR}/build")
set(compilers "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
if(HOW STREQUAL "add_subdirectory")
  set(parent "${SOURCE_DIR}/tests/package/consumer/subproject")
  set(parent_settings "-DTESSOLAN_SOURCE_DIR=${SOURCE_DIR}")
  set(block_root "${SOURCE_DIR}")
else()
  # A repository of the tree as it is, uncommitted changes included,
  # fetched by its file:// URL at that commit.
  set(origin "${WORK_DIR}/origin")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" ls-files --cached --others --exclude-standard
    OUTPUT_VARIABLE listed RESULT_VARIABLE code)
  string(REPLACE "\n" ";" files "${listed}")
  foreach(file IN LISTS files)
    if(file AND EXISTS "${SOURCE_DIR}/${file}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${file}")
      get_filename_component(directory "${origin}/${file}" DIRECTORY)
      file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${directory}")
    endif()
  endforeach()
  set(identity -c user.name=tessolan-test -c user.email=test@example.invalid -c commit.gpgsign=false)
  run("${GIT}" -C "${origin}" init -q)
  run("${GIT}" -C "${origin}" add -A)
  run("${GIT}" -C "${origin}" ${identity} commit -q -m "the tree under test")
  run("${GIT}" -C "${origin}" rev-parse HEAD)
  set(commit "${last_output}")
  set(parent "${SOURCE_DIR}/tests/package/consumer/fetch_content")
  set(parent_settings "-DTESSOLAN_GIT_URL=file://${origin}" "-DTESSOLAN_GIT_TAG=${commit}"
      "-DLINKED_HOST_SOURCE=${SOURCE_DIR}/tests/package/consumer/linked_host.cpp")
  set(block_root "${build}/_deps/tessolan-src")
endif()

run("${CMAKE_COMMAND}" -S "${parent}" -B "${build}" -G "${GENERATOR}" ${parent_settings} ${compilers}
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
run("${CMAKE_COMMAND}" --build "${build}")
run("${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure)

file(GLOB programs RELATIVE "${build}/programs" "${build}/programs/*")
file(GLOB libraries RELATIVE "${build}/libraries" "${build}/libraries/*")
list(SORT programs)
if(NOT programs STREQUAL "my_host;tessolan-host" OR NOT libraries STREQUAL "libtessolan.so")
  message(FATAL_ERROR "built programs '${programs}' and libraries '${libraries}', "
                      "expected 'my_host;tessolan-host' and 'libtessolan.so'")
endif()
file(GLOB_RECURSE archives RELATIVE "${build}" "${build}/*.a")
list(FILTER archives EXCLUDE REGEX "(^|/)tools/libtessolan_host_support\\.a$")
if(archives)
  message(FATAL_ERROR "built more than the library and the host: ${archives}")
endif()

# The compile commands: the block's sources (src/, tools/) carry the
# release flags, the parent's host does not.
function(check_compile_commands build expect_block expect_parent)
  file(READ "${build}/compile_commands.json" commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(block_sources 0)
  foreach(index RANGE ${last})
    string(JSON file GET "${commands}" ${index} file)
    string(JSON command GET "${commands}" ${index} command)
    string(FIND "${command}" " ${RELEASE_FLAGS} " at)
    if(file MATCHES "^${block_root}/(src|tools)/")
      math(EXPR block_sources "${block_sources} + 1")
      set(expected "${expect_block}")
    else()
      set(expected "${expect_parent}")
    endif()
    if((expected AND at EQUAL -1) OR (NOT expected AND NOT at EQUAL -1))
      message(FATAL_ERROR "${file} is compiled with '${command}': "
                          "expected the release flags '${RELEASE_FLAGS}' ${expected}")
    endif()
  endforeach()
  if(block_sources LESS 10)
    message(FATAL_ERROR "only ${block_sources} of the block's sources in ${build}/compile_commands.json")
  endif()
  message(STATUS "${block_sources} of the block's sources checked in ${build}")
endfunction()
check_compile_commands("${build}" TRUE FALSE)

# The parent's choice stands: Debug compiles the block without the release flags.
run("${CMAKE_COMMAND}" -S "${parent}" -B "${WORK_DIR}/debug" -G "${GENERATOR}" ${parent_settings} ${compilers}
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=Debug)
if(NOT HOW STREQUAL "add_subdirectory")
  set(block_root "${WORK_DIR}/debug/_deps/tessolan-src")
endif()
check_compile_commands("${WORK_DIR}/debug" FALSE FALSE)
message(STATUS "through ${HOW}: only the library and the host built, optimised, and the host runs the block")
