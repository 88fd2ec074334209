# SPDX-License-Identifier: MIT
# Run by install before it writes anything: notes in RECORD which of the
# directories it is about to write into do not exist yet, so that uninstall
# removes them again, and only them. Directories noted by an earlier install
# that are still there stay noted. DESTDIR_RECORD gets the DESTDIR this
# install stages under (empty for none): install_manifest.txt lists the
# files without it, and uninstall needs it to remove the staged copies.
#   -DDESTINATIONS=bin;include;... (relative to the prefix, or absolute) -DRECORD=file -DDESTDIR_RECORD=file
file(WRITE "${DESTDIR_RECORD}" "$ENV{DESTDIR}")
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(candidates "${root}")
foreach(destination IN LISTS DESTINATIONS)
  if(IS_ABSOLUTE "${destination}")
    list(APPEND candidates "$ENV{DESTDIR}${destination}")
  else()
    set(path "${root}")
    string(REPLACE "/" ";" parts "${destination}")
    foreach(part IN LISTS parts)
      string(APPEND path "/${part}")
      list(APPEND candidates "${path}")
    endforeach()
  endif()
endforeach()

set(record "")
if(EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" earlier)
  foreach(directory IN LISTS earlier)
    if(IS_DIRECTORY "${directory}")
      list(APPEND record "${directory}")
    endif()
  endforeach()
endif()
foreach(directory IN LISTS candidates)
  if(NOT EXISTS "${directory}")
    list(APPEND record "${directory}")
  endif()
endforeach()
list(REMOVE_DUPLICATES record)
list(JOIN record "\n" text)
file(WRITE "${RECORD}" "${text}\n")
