# Run by CPack on the staged files before it makes each package. For the .deb, it gives the files
# the form Debian's policy asks for: the manual page and a changelog compressed with gzip -9n, the
# licence as a copyright file in Debian's machine-readable format, and the notes that explain
# lintian's one false alarm.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
set(packaging ${CPACK_EARLY_EXIT_SOURCE_DIR}/packaging)

# The copyright file says in its own fields what LICENSE says in prose: who holds the copyright,
# and the licence's text, which Debian calls Expat, each paragraph's lines indented by one space
# and the paragraphs parted by a line holding a full stop.
file(READ ${doc}/LICENSE licence)
file(REMOVE ${doc}/LICENSE)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE holds no line 'Copyright (c) ...' before its text")
endif()
set(holders ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${doc}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: Expat\n"
     " ${licence_text}\n")

file(COPY_FILE ${packaging}/changelog ${doc}/changelog)
file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
file(COPY_FILE ${packaging}/lintian-overrides ${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
execute_process(COMMAND gzip -9nf ${doc}/changelog ${usr}/share/man/man1/early-exit.1
                COMMAND_ERROR_IS_FATAL ANY)
