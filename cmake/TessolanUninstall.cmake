# SPDX-License-Identifier: MIT
# Removes what the last install wrote, as listed in install_manifest.txt,
# then the directories that install made (noted in RECORD, see
# TessolanInstallRecord.cmake) once they are empty, and the project's own
# "tessolan" directories left empty. Nothing that was there before goes.
# A staged install (DESTDIR=...) is removed under the same DESTDIR, which
# uninstall must be given again: the manifest lists the files without it.
#   cmake -DMANIFEST=.../install_manifest.txt [-DRECORD=...] [-DDESTDIR_RECORD=...] -P TessolanUninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: ${MANIFEST} not found: nothing was installed from this build directory")
endif()

set(destdir "$ENV{DESTDIR}")
if(DEFINED DESTDIR_RECORD AND EXISTS "${DESTDIR_RECORD}")
  file(READ "${DESTDIR_RECORD}" installed_destdir)
  if(NOT destdir STREQUAL installed_destdir)
    message(FATAL_ERROR "uninstall: the last install from this build directory was "
                        "under DESTDIR='${installed_destdir}', and this uninstall is under DESTDIR='${destdir}'; "
                        "give it the same DESTDIR, so that it removes that install and nothing else")
  endif()
endif()

function(remove_if_empty directory)
  file(GLOB left LIST_DIRECTORIES true "${directory}/*")
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}" AND NOT left)
    message(STATUS "Removing ${directory}/")
    file(REMOVE_RECURSE "${directory}")
  endif()
endfunction()

file(STRINGS "${MANIFEST}" installed_files)
set(failed "")
set(file_directories "")
foreach(listed IN LISTS installed_files)
  set(file "${destdir}${listed}")
  get_filename_component(directory "${file}" DIRECTORY)
  list(APPEND file_directories "${directory}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND failed "${file}")
    endif()
    get_filename_component(directory_name "${directory}" NAME)
    if(directory_name STREQUAL "tessolan")
      remove_if_empty("${directory}")
    endif()
  else()
    message(STATUS "Not installed: ${file}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "uninstall: could not remove ${failed}")
endif()

# The directories install made, deepest first (a directory sorts before the
# ones inside it), each only if it holds or is one of the directories of the
# files just removed.
if(DEFINED RECORD AND EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" made)
  list(SORT made)
  list(REVERSE made)
  list(REMOVE_DUPLICATES file_directories)
  set(kept "")
  foreach(directory IN LISTS made)
    foreach(file_directory IN LISTS file_directories)
      string(FIND "${file_directory}/" "${directory}/" at)
      if(at EQUAL 0)
        remove_if_empty("${directory}")
        break()
      endif()
    endforeach()
    if(IS_DIRECTORY "${directory}")
      list(APPEND kept "${directory}")
    endif()
  endforeach()
  list(JOIN kept "\n" text)
  file(WRITE "${RECORD}" "${text}\n")
endif()
