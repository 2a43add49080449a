# Every artifact is the same, bit for bit, whoever builds it, wherever and whenever: no build path
# in the binaries, no link time in the .exe, and archives whose entries carry one date and one
# owner (packaging/normalise.cmake then fixes their order and permissions). The date is
# SOURCE_DATE_EPOCH when it is set, and otherwise the time of the last commit, so that a plain
# build from a clone is reproducible too: in the source tarball, where there is no history, the
# file source-date-epoch holds that time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(EXISTS ${PROJECT_SOURCE_DIR}/source-date-epoch)
    file(STRINGS ${PROJECT_SOURCE_DIR}/source-date-epoch source_date_epoch LIMIT_COUNT 1)
else()
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(
            COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE source_date_epoch
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
if(NOT source_date_epoch MATCHES "^[0-9]+$")
    message(NOTICE "Neither SOURCE_DATE_EPOCH, source-date-epoch nor a git commit gives a date "
                   "for the archives: they will carry the time they are made.")
endif()

# The build tree is mapped twice: with the slash for the folders in it, and without for the folder
# itself, where the compiler runs. Clang's debug information names that folder without a slash, so
# that without the second map a source file seemed to lie under build/PRESET, and gdb, run from the
# source folder, could not find it.
add_library(reproducible INTERFACE)
target_compile_options(
    reproducible INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
# MinGW's linker stamps each .exe with the time it was linked, unless told not to.
if(MINGW)
    target_link_options(reproducible INTERFACE -Wl,--no-insert-timestamp)
endif()

# CPack, which runs later and on its own, reads the date from here: it dates every entry of the
# .deb, .tar.gz and .zip with it, and makes root their owner.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-date.cmake)
if(source_date_epoch MATCHES "^[0-9]+$")
    file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
         "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
         "    set(ENV{SOURCE_DATE_EPOCH} ${source_date_epoch})\n"
         "endif()\n")
else()
    file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "")
endif()
