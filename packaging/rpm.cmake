# Run by CPack on the staged files before it makes the .rpm: the manual page is compressed with
# gzip -9n, as the RPM systems ship their manual pages.
if(NOT CPACK_GENERATOR STREQUAL "RPM")
    return()
endif()

execute_process(
    COMMAND gzip -9nf
            ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1/early-exit.1
    COMMAND_ERROR_IS_FATAL ANY)
