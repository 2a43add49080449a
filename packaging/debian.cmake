# Run by CPack on the staged files before it makes each package. For the .deb, it gives the files
# the form Debian's policy asks for: the manual page and a changelog compressed with gzip -9n, the
# licence as the copyright file, and the notes that explain lintian's one false alarm.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
set(packaging ${CPACK_EARLY_EXIT_SOURCE_DIR}/packaging)

file(RENAME ${doc}/LICENSE ${doc}/copyright)
file(COPY_FILE ${packaging}/changelog ${doc}/changelog)
file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
file(COPY_FILE ${packaging}/lintian-overrides ${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
execute_process(COMMAND gzip -9nf ${doc}/changelog ${usr}/share/man/man1/early-exit.1
                COMMAND_ERROR_IS_FATAL ANY)
