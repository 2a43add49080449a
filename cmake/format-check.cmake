# With CHECK_FORMAT on, the build fails on any C++ file that .clang-format would lay out otherwise.
option(CHECK_FORMAT "Fail the build on C++ files that are not formatted by .clang-format" OFF)
if(CHECK_FORMAT)
    find_program(CLANG_FORMAT clang-format REQUIRED)
    file(GLOB_RECURSE formatted_sources CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/console_title/*.cpp
         ${PROJECT_SOURCE_DIR}/console_title/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp)
    add_custom_target(
        format-check ALL
        COMMAND ${CLANG_FORMAT} --dry-run --Werror ${formatted_sources}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Checking the layout of the C++ sources with clang-format"
        VERBATIM)
endif()
