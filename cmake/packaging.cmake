# Packages made by CPack from the install rules: a .tar.gz and a .deb on Linux, a .zip for Windows
# and of the web build's site.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The early-exit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "A small teaching program: it counts from 10 in a loop bounded by 20 and\nleaves the loop with break as soon as the count passes 15, so it writes\nexactly six lines.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(EMSCRIPTEN)
    set(CPACK_SYSTEM_NAME web)
endif()

if(WIN32 OR EMSCRIPTEN)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
endif()

set(PACKAGE_MAINTAINER "The early-exit developers <maintainers@earlyexit.test>"
    CACHE STRING "The maintainer named in the .deb")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_EARLY_EXIT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian.cmake)

include(CPack)
