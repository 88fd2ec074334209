# SPDX-License-Identifier: MIT
# Run by install twice, so that uninstall can remove that install, and only
# it. Each root an install writes to, the prefix under its DESTDIR if any,
# keeps a record of its own in RECORDS (a directory of the build tree), so
# that installs to other prefixes or under other DESTDIRs never replace it.
#   PHASE begin, before anything is written: which of the directories it is
#     about to write into do not exist yet (uninstall removes those again
#     once empty; those an earlier install to this root made stay noted).
#   PHASE end, after the last file: the record, with the files written, as
#     install_manifest.txt lists them, without the DESTDIR.
# A relative DESTDIR is taken from the directory the install runs in, which
# is where the files go: the record keeps it absolute, and the text given.
#   -DPHASE=begin|end -DDESTINATIONS=bin;include;... (relative to the prefix, or absolute) -DRECORDS=directory
# TESSOLAN_INSTALL_RECORDS in the environment keeps the records elsewhere:
# the tests install and uninstall with records of their own, apart from
# those of a user's installs from the same build tree.
if(NOT "$ENV{TESSOLAN_INSTALL_RECORDS}" STREQUAL "")
  set(RECORDS "$ENV{TESSOLAN_INSTALL_RECORDS}")
endif()
set(tessolan_destdir_given "$ENV{DESTDIR}")
set(tessolan_destdir "")
if(NOT tessolan_destdir_given STREQUAL "")
  get_filename_component(tessolan_destdir "${tessolan_destdir_given}" ABSOLUTE)
endif()
set(tessolan_root "${tessolan_destdir}${CMAKE_INSTALL_PREFIX}")
string(SHA256 tessolan_record_name "${tessolan_root}")
string(SUBSTRING "${tessolan_record_name}" 0 16 tessolan_record_name)
set(tessolan_record "${RECORDS}/${tessolan_record_name}.cmake")

if(PHASE STREQUAL "begin")
  set(candidates "${tessolan_root}")
  foreach(destination IN LISTS DESTINATIONS)
    if(IS_ABSOLUTE "${destination}")
      list(APPEND candidates "${tessolan_destdir}${destination}")
    else()
      set(path "${tessolan_root}")
      string(REPLACE "/" ";" parts "${destination}")
      foreach(part IN LISTS parts)
        string(APPEND path "/${part}")
        list(APPEND candidates "${path}")
      endforeach()
    endif()
  endforeach()
  set(tessolan_made_directories "")
  if(EXISTS "${tessolan_record}")
    include("${tessolan_record}")
    foreach(directory IN LISTS record_directories)
      if(IS_DIRECTORY "${directory}")
        list(APPEND tessolan_made_directories "${directory}")
      endif()
    endforeach()
  endif()
  foreach(directory IN LISTS candidates)
    if(NOT EXISTS "${directory}")
      list(APPEND tessolan_made_directories "${directory}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tessolan_made_directories)
else()
  set(files "${CMAKE_INSTALL_MANIFEST_FILES}")
  list(REMOVE_DUPLICATES files)
  file(MAKE_DIRECTORY "${RECORDS}")
  file(WRITE "${tessolan_record}"
    "# An install from this build tree, read by uninstall.\n"
    "set(record_destdir_given [==[${tessolan_destdir_given}]==])\n"
    "set(record_destdir [==[${tessolan_destdir}]==])\n"
    "set(record_installed_from [==[${CMAKE_CURRENT_SOURCE_DIR}]==])\n"
    "set(record_prefix [==[${CMAKE_INSTALL_PREFIX}]==])\n"
    "set(record_files [==[${files}]==])\n"
    "set(record_directories [==[${tessolan_made_directories}]==])\n")
endif()
