# make uninstall: removes what `make install` put there, file by file from
# the list that the install wrote (build/install_manifest.txt), under the
# same DESTDIR as the install. Then the folders that the install made
# (FOLDERS, build/install_folders.txt: see BeeplineInstallFolders.cmake),
# each once it is empty, and Beepline's own folders (those named beepline
# and what lies below them) also without that list. A folder that was there
# before the install stays, and so does one that holds anything else.
#   cmake -DMANIFEST=build/install_manifest.txt [-DFOLDERS=build/install_folders.txt]
#         -P cmake/BeeplineUninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: no ${MANIFEST} (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(own)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "cannot remove ${path}")
    endif()
  endif()
  # The folders are judged by the installed path, without DESTDIR: a
  # staging folder that happens to be called beepline is not ours.
  get_filename_component(folder "${file}" DIRECTORY)
  while(folder MATCHES "/beepline(/|$)")
    list(APPEND own "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
# Beepline's own folders, and those on the list of the install's folders
# when it was made under this DESTDIR.
set(folders ${own})
if(FOLDERS AND EXISTS "${FOLDERS}")
  file(STRINGS "${FOLDERS}" made)
  list(POP_FRONT made destdir)
  if(destdir STREQUAL "DESTDIR=$ENV{DESTDIR}")
    list(APPEND folders ${made})
  else()
    message(STATUS "Keeping the folders: ${FOLDERS} is of the install into ${destdir}")
  endif()
endif()
# The deepest first, so that a folder is empty when its turn comes.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  set(path "$ENV{DESTDIR}${folder}")
  file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}" AND left STREQUAL "")
    message(STATUS "Removing: ${path}/")
    file(REMOVE_RECURSE "${path}")
  endif()
endforeach()
