# Where `make install` and the package put Beepline's files, under the
# prefix (/usr/local by default, /usr in the package):
#   bin/beepline, bin/<every tool>       the program and its tools
#   share/beepline/help/beepline.html    the help page the program opens
#   share/doc/beepline                   copyright (the licence) and changelog.gz
#   share/applications, share/icons,
#   share/metainfo, share/man/man1       what the desktop and man(1) look for
set(BEEPLINE_INSTALL_HELPDIR ${CMAKE_INSTALL_DATADIR}/beepline/help)
set(BEEPLINE_INSTALL_FULL_HELPDIR ${CMAKE_INSTALL_FULL_DATADIR}/beepline/help)

# Build steps that run a program of ours do so with a configuration of their
# own whose [Ports] lead nowhere, so no step can reach a real serial port, and
# without the sanitizers' leak report (Qt keeps some memory to the end).
set(BEEPLINE_TOOL_CONFIG ${CMAKE_BINARY_DIR}/tool-config)
file(WRITE ${BEEPLINE_TOOL_CONFIG}/beepline/BEEPLINE.INI
  "[Ports]\nCOM1=/nonexistent/com1\nCOM2=/nonexistent/com2\n"
  "COM3=/nonexistent/com3\nCOM4=/nonexistent/com4\n")
set(BEEPLINE_TOOL_ENVIRONMENT XDG_CONFIG_HOME=${BEEPLINE_TOOL_CONFIG} ASAN_OPTIONS=detect_leaks=0)

# Every folder under the prefix that an install rule puts files into, for
# make uninstall: the install notes which of them, and of the folders above
# them, it is about to make (cmake/BeeplineInstallFolders.cmake), and the
# uninstall removes those again once empty. Every install rule of the
# project goes through the functions below, which add their folder here.
function(beepline_note_install_folder folder)
  set_property(GLOBAL APPEND PROPERTY BEEPLINE_INSTALL_FOLDERS ${folder})
endfunction()

# beepline_install_files(DESTINATION FILE...): install(FILES) into DESTINATION.
function(beepline_install_files destination)
  install(FILES ${ARGN} DESTINATION ${destination})
  beepline_note_install_folder(${destination})
endfunction()

# The first install rule: before any file is installed, the list of the
# folders that the install makes (install_folders.txt beside the install's
# manifest). The folders are known only once every folder's CMakeLists has
# run, so the rule reads them from a file that the end of the top-level
# CMakeLists writes (beepline_write_install_folders).
set(BEEPLINE_INSTALL_FOLDER_LIST ${CMAKE_BINARY_DIR}/BeeplineInstallFolderList.cmake)
install(CODE "set(BEEPLINE_BUILD_DIR \"${CMAKE_BINARY_DIR}\")
  include(\"${BEEPLINE_INSTALL_FOLDER_LIST}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/BeeplineInstallFolders.cmake\")")

function(beepline_write_install_folders)
  get_property(folders GLOBAL PROPERTY BEEPLINE_INSTALL_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  file(WRITE ${BEEPLINE_INSTALL_FOLDER_LIST} "set(BEEPLINE_INSTALL_FOLDERS \"${folders}\")\n")
endfunction()

# beepline_install_program(TARGET): installs an executable into bin/. The
# program and every tool in tools/ go through here; tools/CMakeLists.txt
# refuses a tool that does not.
function(beepline_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  beepline_note_install_folder(${CMAKE_INSTALL_BINDIR})
  # A stripped install (the package) also drops the compilers' version notes,
  # as Debian's own packages do.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
  set_property(TARGET ${target} PROPERTY BEEPLINE_INSTALLED ON)
endfunction()

# beepline_install_man_page(SOURCE): a roff page SOURCE.in with @BEEPLINE_VERSION@
# filled in, compressed as Debian keeps manual pages, installed into
# share/man/man<section> (the section is the source's last extension).
function(beepline_install_man_page source)
  get_filename_component(name ${source} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${source}.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${page}.gz)
  beepline_install_files(${CMAKE_INSTALL_MANDIR}/man${section} ${page}.gz)
endfunction()
