# make uninstall: removes what `make install` put there, file by file from
# the list that the install wrote (build/install_manifest.txt), under the
# same DESTDIR as the install. Beepline's own folders (those named beepline
# and what lies below them) go too once empty; the shared ones (bin,
# share/man/man1, the icon theme's) stay for the other programs.
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/BeeplineUninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: no ${MANIFEST} (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(folders)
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
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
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
