# Run by the first install rule, before any file is installed: which folders
# the install is about to make. For each folder that gets files
# (BEEPLINE_INSTALL_FOLDERS, relative to the prefix or absolute), that folder
# and those above it that do not exist yet under DESTDIR. They go into
# install_folders.txt beside the install's manifest, as installed paths
# (without DESTDIR), after a first line with the DESTDIR:
#   DESTDIR=/tmp/stage
#   /usr/local/share/icons
# make uninstall (cmake/BeeplineUninstall.cmake) removes them again once
# they are empty, and no other folder but Beepline's own.
#
# A second install into the same DESTDIR finds the folders made already:
# those of the first install's list that still exist stay on the list, so
# that a reinstall does not make them the user's.
if(CMAKE_INSTALL_COMPONENT)
  set(record "${BEEPLINE_BUILD_DIR}/install_folders_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(record "${BEEPLINE_BUILD_DIR}/install_folders.txt")
endif()

set(made)
foreach(relative IN LISTS BEEPLINE_INSTALL_FOLDERS)
  if(IS_ABSOLUTE "${relative}")
    set(folder "${relative}")
  else()
    set(folder "${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "(.)/+$" "\\1" folder "${folder}")
  while(NOT folder STREQUAL "/" AND NOT folder STREQUAL "" AND
        NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
    list(APPEND made "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

if(EXISTS "${record}")
  file(STRINGS "${record}" earlier)
  list(POP_FRONT earlier destdir)
  if(destdir STREQUAL "DESTDIR=$ENV{DESTDIR}")
    foreach(folder IN LISTS earlier)
      if(IS_DIRECTORY "$ENV{DESTDIR}${folder}")
        list(APPEND made "${folder}")
      endif()
    endforeach()
  endif()
endif()
list(REMOVE_DUPLICATES made)
list(SORT made)
list(PREPEND made "DESTDIR=$ENV{DESTDIR}")
string(REPLACE ";" "\n" content "${made}")
file(WRITE "${record}" "${content}\n")
