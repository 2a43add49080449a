# Packages made by CPack from the install rules: a .tar.gz, a .deb and an .rpm on Linux, a .zip
# for Windows and of the web build's site; and the source tarball, from the files git tracks.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The early-exit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "A small teaching program: it counts from 10 in a loop bounded by 20 and\nleaves the loop with break as soon as the count passes 15, so it writes\nexactly six lines.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Each package is named for, and the .deb and .rpm marked with, the machine the program is built
# for, not the one that packs it.
if(EMSCRIPTEN)
    set(CPACK_SYSTEM_NAME web)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    endif()
endif()

if(WIN32 OR EMSCRIPTEN)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB RPM)
endif()

set(PACKAGE_MAINTAINER "The early-exit developers <maintainers@earlyexit.test>"
    CACHE STRING "The maintainer named in the .deb")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A static build carries the C and C++ runtimes' own code, so Debian's policy asks its .deb to
# name, in Built-Using, the exact source versions that code came from: the sources of the
# packages that hold the static libraries this compiler links.
if(STATIC_PIE)
    find_program(DPKG_QUERY dpkg-query)
    if(DPKG_QUERY)
        foreach(library libc.a libstdc++.a libgcc.a)
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                            OUTPUT_VARIABLE library_path OUTPUT_STRIP_TRAILING_WHITESPACE)
            file(REAL_PATH ${library_path} library_path)
            execute_process(COMMAND ${DPKG_QUERY} --search ${library_path}
                            OUTPUT_VARIABLE owner RESULT_VARIABLE not_owned ERROR_QUIET)
            if(not_owned)
                message(NOTICE "No Debian package holds ${library_path}: "
                               "the .deb leaves out Built-Using.")
                set(built_using "")
                break()
            endif()
            string(REGEX REPLACE ": .*" "" owner "${owner}")
            execute_process(
                COMMAND ${DPKG_QUERY} --show "--showformat=\${source:Package} (= \${source:Version})"
                        ${owner}
                OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
            list(APPEND built_using ${source})
        endforeach()
        list(REMOVE_DUPLICATES built_using)
        list(SORT built_using)
        list(JOIN built_using ", " CPACK_EARLY_EXIT_BUILT_USING)
    else()
        message(NOTICE "dpkg-query is not installed: the .deb leaves out Built-Using, which "
                       "would name the sources of the static libraries it carries.")
    endif()
endif()

# The .rpm says what the .deb says, marks the licence as such, and is made the same way each time:
# dated SOURCE_DATE_EPOCH, by one named build host. The packing steps that rpmbuild would run with
# this machine's own tools are left out: CPack has already stripped the program with the tools of
# the system it is built for, and packaging/rpm.cmake compresses the manual page.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/${PROJECT_NAME}/LICENSE")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
set(CPACK_RPM_DEFAULT_DIR_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_RPM_SPEC_INSTALL_POST /bin/true)
set(CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${PACKAGE_MAINTAINER}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none")

# The source tarball: every file that git tracks, under early-exit-1.0.0/. What git ignores is
# left out as it is copied; packaging/source.cmake then drops anything else git does not track.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
string(REGEX REPLACE "[][.+*?^$()|\\]" "\\\\\\0" source_dir_pattern ${PROJECT_SOURCE_DIR})
set(CPACK_SOURCE_IGNORE_FILES "^${source_dir_pattern}/(\\.git|build|dist|node_modules)/")

set(CPACK_EARLY_EXIT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian.cmake
                            ${PROJECT_SOURCE_DIR}/packaging/rpm.cmake
                            ${PROJECT_SOURCE_DIR}/packaging/source.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalise.cmake)

# CPack writes each setting into its configuration as it is, with no unquoting on the way.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
