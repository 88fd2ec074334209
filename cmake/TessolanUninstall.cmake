# SPDX-License-Identifier: MIT
# Removes what install wrote under this uninstall's DESTDIR (none for the
# real install): the files of every install from this build tree recorded
# for that DESTDIR, whatever its prefix (see
# TessolanInstallRecord.cmake), then the directories those installs made,
# once empty, and the project's own "tessolan" directories left empty.
# Nothing that was there before goes, and the records of other DESTDIRs
# are left as they are. A relative DESTDIR means what it
# meant to the install: relative to the directory the install ran in.
# An uninstall that finds nothing to remove fails, saying why.
#   cmake -DRECORDS=directory -P TessolanUninstall.cmake
cmake_minimum_required(VERSION 3.25)
# The records, where install kept them (see TessolanInstallRecord.cmake).
if(NOT "$ENV{TESSOLAN_INSTALL_RECORDS}" STREQUAL "")
  set(RECORDS "$ENV{TESSOLAN_INSTALL_RECORDS}")
endif()
set(destdir "$ENV{DESTDIR}")
if(destdir STREQUAL "")
  set(asked "without DESTDIR")
else()
  set(asked "under DESTDIR='${destdir}'")
endif()

function(describe out)
  if(record_destdir_given STREQUAL "")
    set(${out} "the install to ${record_prefix}" PARENT_SCOPE)
  else()
    set(${out} "the install to ${record_prefix} under DESTDIR='${record_destdir_given}' "
               "(${record_destdir}, from ${record_installed_from})" PARENT_SCOPE)
  endif()
endfunction()

# The records this DESTDIR names: by the text the install was given, or, for
# an absolute DESTDIR, by where it staged.
file(GLOB records "${RECORDS}/*.cmake")
set(chosen "")
set(others "")
foreach(record IN LISTS records)
  include("${record}")
  describe(text)
  if(destdir STREQUAL record_destdir_given OR (IS_ABSOLUTE "${destdir}" AND destdir STREQUAL record_destdir))
    list(APPEND chosen "${record}")
  else()
    list(APPEND others "  ${text}")
  endif()
endforeach()
if(NOT chosen)
  list(JOIN others "\n" others)
  if(others STREQUAL "")
    set(others "  none")
  endif()
  message(FATAL_ERROR "uninstall: nothing was installed from this build directory ${asked}; "
                      "the installs it recorded are:\n${others}\n"
                      "run uninstall under the DESTDIR of the one to remove (none for a real install)")
endif()

# An install whose files are all gone is forgotten, unless nothing else is
# left to remove: then the uninstall fails rather than do nothing.
set(present_records "")
set(gone "")
set(staging_places "")
foreach(record IN LISTS chosen)
  include("${record}")
  set(any FALSE)
  foreach(listed IN LISTS record_files)
    if(IS_SYMLINK "${record_destdir}${listed}" OR EXISTS "${record_destdir}${listed}")
      set(any TRUE)
      break()
    endif()
  endforeach()
  describe(text)
  if(any)
    list(APPEND present_records "${record}")
    list(APPEND staging_places "${record_destdir}")
  else()
    list(LENGTH record_files count)
    list(APPEND gone "${record}")
    list(APPEND gone_texts "none of the ${count} files of ${text} is there (${record_destdir}${record_prefix})")
  endif()
endforeach()
if(NOT present_records)
  list(JOIN gone_texts "\n  " gone_texts)
  message(FATAL_ERROR "uninstall: nothing to remove ${asked}:\n  ${gone_texts}\n"
                      "removed or moved already? Nothing was removed")
endif()
list(REMOVE_DUPLICATES staging_places)
list(LENGTH staging_places place_count)
if(place_count GREATER 1)
  list(JOIN staging_places ", " places)
  message(FATAL_ERROR "uninstall: DESTDIR='${destdir}' was given to installs run in different directories, "
                      "so it names several places (${places}); run uninstall with the absolute DESTDIR "
                      "of the one to remove")
endif()
foreach(record IN LISTS gone)
  file(REMOVE "${record}")
endforeach()

function(remove_if_empty directory)
  file(GLOB left LIST_DIRECTORIES true "${directory}/*")
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}" AND NOT left)
    message(STATUS "Removing ${directory}/")
    file(REMOVE_RECURSE "${directory}")
  endif()
endfunction()

foreach(record IN LISTS present_records)
  include("${record}")
  set(present "")
  foreach(listed IN LISTS record_files)
    set(file "${record_destdir}${listed}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND present "${file}")
    endif()
  endforeach()

  set(failed "")
  set(file_directories "")
  foreach(file IN LISTS present)
    get_filename_component(directory "${file}" DIRECTORY)
    list(APPEND file_directories "${directory}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND failed "${file}")
    endif()
    get_filename_component(directory_name "${directory}" NAME)
    if(directory_name STREQUAL "tessolan")
      remove_if_empty("${directory}")
    endif()
  endforeach()
  foreach(listed IN LISTS record_files)
    if(NOT "${record_destdir}${listed}" IN_LIST present)
      message(STATUS "Not there: ${record_destdir}${listed}")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "uninstall: could not remove ${failed}")
  endif()

  # The directories install made, deepest first (a directory sorts before
  # the ones inside it), each only if it holds or is one of the directories
  # of the files just removed.
  set(made "${record_directories}")
  list(SORT made)
  list(REVERSE made)
  list(REMOVE_DUPLICATES file_directories)
  foreach(directory IN LISTS made)
    foreach(file_directory IN LISTS file_directories)
      string(FIND "${file_directory}/" "${directory}/" at)
      if(at EQUAL 0)
        remove_if_empty("${directory}")
        break()
      endif()
    endforeach()
  endforeach()
  file(REMOVE "${record}")
endforeach()
