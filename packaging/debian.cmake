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
# Copies keep the permissions of the checkout, which the builder's umask decided.
file(CHMOD ${doc}/changelog ${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD ${usr}/share/lintian ${usr}/share/lintian/overrides
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
execute_process(COMMAND gzip -9nf ${doc}/changelog ${usr}/share/man/man1/early-exit.1
                COMMAND_ERROR_IS_FATAL ANY)
