# SPDX-License-Identifier: MIT
# Install rules: the library, its header and the host; the exported CMake
# package (find_package(tessolan) gives the target tessolan::tessolan); the
# pkg-config file; the license and documents; and an uninstall target.
include(CMakePackageConfigHelpers)

set(TESSOLAN_CONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tessolan")
set(pc_directory "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# First of all, the directories that this install will make, noted in the
# record of the root it writes to (see uninstall); the record itself is
# written after the last file.
set(TESSOLAN_INSTALL_RECORDS "${PROJECT_BINARY_DIR}/install-records")
set(destinations "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_INCLUDEDIR}" "${CMAKE_INSTALL_LIBDIR}"
    "${TESSOLAN_CONFIG_DIR}" "${pc_directory}" "${CMAKE_INSTALL_DOCDIR}/docs" "${CMAKE_INSTALL_DOCDIR}/examples"
    "${CMAKE_INSTALL_MANDIR}/man1")
install(CODE "set(PHASE begin)
set(DESTINATIONS [==[${destinations}]==])
set(RECORDS [==[${TESSOLAN_INSTALL_RECORDS}]==])
include([==[${CMAKE_CURRENT_LIST_DIR}/TessolanInstallRecord.cmake]==])")

install(TARGETS tessolan EXPORT tessolanTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

if(TARGET tessolan-host)
  install(TARGETS tessolan-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  get_target_property(manual_page tessolan-host TESSOLAN_MANUAL_PAGE)
  install(FILES "${manual_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

install(EXPORT tessolanTargets
  NAMESPACE tessolan::
  FILE tessolanTargets.cmake
  DESTINATION "${TESSOLAN_CONFIG_DIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/tessolanConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/tessolanConfig.cmake"
  INSTALL_DESTINATION "${TESSOLAN_CONFIG_DIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/tessolanConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/tessolanConfig.cmake"
  "${PROJECT_BINARY_DIR}/tessolanConfigVersion.cmake"
  DESTINATION "${TESSOLAN_CONFIG_DIR}")

# The pkg-config file. Its prefix is found from where the file lies, so that
# an unpacked archive or a prefix given to cmake --install works as it is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix "/prefix/${pc_directory}" "/prefix")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/tessolan.pc.in" "${PROJECT_BINARY_DIR}/tessolan.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tessolan.pc" DESTINATION "${pc_directory}")

# The documents and examples, with a README written for where they are
# installed (the source README points into the source tree): every link in
# them resolves under share/doc/tessolan.
configure_file("${PROJECT_SOURCE_DIR}/packaging/installed-README.md.in" "${PROJECT_BINARY_DIR}/installed/README.md" @ONLY)
install(FILES
  "${PROJECT_SOURCE_DIR}/LICENSE"
  "${PROJECT_BINARY_DIR}/installed/README.md"
  "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# Of docs/, what speaks of the installed layout: the host. Building, testing,
# releasing and measuring are about the source tree, and stay there.
install(FILES "${PROJECT_SOURCE_DIR}/docs/host.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")
install(FILES
  "${PROJECT_SOURCE_DIR}/examples/load_by_name.c"
  "${PROJECT_SOURCE_DIR}/examples/block_fill.py"
  "${PROJECT_SOURCE_DIR}/examples/steps.txt"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")

# Last of all, the record of what this install wrote.
install(CODE "set(PHASE end)
set(RECORDS [==[${TESSOLAN_INSTALL_RECORDS}]==])
include([==[${CMAKE_CURRENT_LIST_DIR}/TessolanInstallRecord.cmake]==])")

if(NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DRECORDS=${TESSOLAN_INSTALL_RECORDS}"
            -P "${CMAKE_CURRENT_LIST_DIR}/TessolanUninstall.cmake"
    COMMENT "Removing what install wrote under this DESTDIR (none for a real install)"
    VERBATIM)
endif()
