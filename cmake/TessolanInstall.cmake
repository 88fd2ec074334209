# Install rules and the exported CMake package: find_package(tessolan)
# gives the target tessolan::tessolan.
include(CMakePackageConfigHelpers)

set(TESSOLAN_CONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tessolan")

install(TARGETS tessolan EXPORT tessolanTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

if(TARGET tessolan-host)
  install(TARGETS tessolan-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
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
