# `make deb`: the Debian package of everything `make install` installs,
# built by CPack into the build folder as beepline_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beepline)
set(CPACK_PACKAGE_VERSION ${BEEPLINE_VERSION})
set(CPACK_PACKAGE_VENDOR "Beepline")
# BEEPLINE_MAINTAINER (top-level CMakeLists.txt) is the package's Maintainer.
set(CPACK_PACKAGE_CONTACT "${BEEPLINE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BEEPLINE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BEEPLINE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send messages to Japanese pagers through a modem")
set(CPACK_PACKAGE_DESCRIPTION
    "Beepline sends short messages to Japanese pagers (Pocket Bell) of NTT DoCoMo\n"
    "and Tele Message through a Hayes-compatible modem on a serial port, with a\n"
    "Japanese user interface. beepline-encode shows what a message costs and\n"
    "sends without a modem.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries decide most dependencies; the font the windows are
# drawn in and the opener of the help page and the log are not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
