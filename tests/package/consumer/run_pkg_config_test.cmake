# SPDX-License-Identifier: MIT
# Installs the built project into a fresh prefix, builds a C host there with
# `pkg-config --cflags --libs tessolan` alone and runs it; checks that the
# version agrees everywhere it is stated (the header the host compiled, the
# build, the pkg-config file, the CMake package and the library's text; the
# header holds the release, and a build past it adds to that);
# then uninstalls and checks that the prefix is as it was: it held another
# file before, which stays, and every directory install made is gone, even
# after a second install over the first.
#   -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DPKG_CONFIG=...
#   -DVERSION=whole -DRELEASE_VERSION=MAJOR.MINOR.PATCH -DVERSION_NUMBERS=numbers
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")
# Records of its own: its uninstall must not touch a user's installs.
set(ENV{TESSOLAN_INSTALL_RECORDS} "${WORK_DIR}/install-records")

function(expect what found expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${what} is '${found}', expected '${expected}'")
  endif()
endfunction()

file(WRITE "${prefix}/lib/someone-else.txt" "not tessolan's\n")
file(MAKE_DIRECTORY "${prefix}/share")
file(GLOB_RECURSE before LIST_DIRECTORIES true RELATIVE "${prefix}" "${prefix}/*")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# Only the installed tree is searched.
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
run("${PKG_CONFIG}" --cflags tessolan)
separate_arguments(cflags UNIX_COMMAND "${last_output}")
run("${PKG_CONFIG}" --libs tessolan)
separate_arguments(libs UNIX_COMMAND "${last_output}")
run("${PKG_CONFIG}" --variable=libdir tessolan)
set(libdir "${last_output}")
set(host "${WORK_DIR}/pkg_config_host")
run("${C_COMPILER}" -std=c99 -Wall -Wextra -Wpedantic -Werror ${cflags}
    "${SOURCE_DIR}/tests/package/consumer/pkg_config_host.c" -o "${host}" ${libs} "-Wl,-rpath,${libdir}")
run("${host}")
expect("the pkg-config host's output" "${last_output}" "10 10 10 20 20 20\ntessolan ${RELEASE_VERSION}")

run("${PKG_CONFIG}" --modversion tessolan)
expect("pkg-config --modversion tessolan" "${last_output}" "${VERSION}")
set(PACKAGE_FIND_VERSION "${VERSION_NUMBERS}")
include("${prefix}/lib/cmake/tessolan/tessolanConfigVersion.cmake")
expect("the CMake package's version" "${PACKAGE_VERSION}" "${VERSION_NUMBERS}")
if(NOT VERSION MATCHES "^${VERSION_NUMBERS}(\\+g[0-9a-f]+|\\+unknown)?$" OR NOT VERSION_NUMBERS MATCHES "^${RELEASE_VERSION}(\\.[1-9][0-9]*)?$")
  message(FATAL_ERROR "the version '${VERSION}' (numbers '${VERSION_NUMBERS}') is not the release ${RELEASE_VERSION} or a build past it")
endif()
file(STRINGS "${libdir}/libtessolan.so" library_text REGEX "^tessolan [0-9]")
expect("the library's version text" "${library_text}" "tessolan ${VERSION}")

run("${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall)
file(GLOB_RECURSE after LIST_DIRECTORIES true RELATIVE "${prefix}" "${prefix}/*")
if(NOT after STREQUAL before)
  message(FATAL_ERROR "after uninstall the prefix holds '${after}', before install it held '${before}'")
endif()
message(STATUS "pkg-config host built and ran; version ${VERSION} everywhere; uninstall left the prefix as it was")
