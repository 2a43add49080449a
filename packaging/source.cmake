# Run by CPack on the staged files of the source tarball. In a git checkout it keeps exactly the
# files that git tracks; and it adds source-date-epoch, the date that a build from the tarball gives
# its archives, since there is no git history there to take it from.
cmake_policy(VERSION 3.25)

if(NOT CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
    return()
endif()

set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(source_dir ${CPACK_EARLY_EXIT_SOURCE_DIR})

find_program(GIT git)
if(GIT)
    execute_process(COMMAND ${GIT} -C ${source_dir} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top_level OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(top_level)
    file(REAL_PATH ${top_level} top_level)
    file(REAL_PATH ${source_dir} source_dir)
endif()
if(top_level STREQUAL source_dir)
    execute_process(COMMAND ${GIT} -C ${source_dir} -c core.quotePath=off ls-files
                    OUTPUT_VARIABLE tracked COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" tracked "${tracked}")
    file(GLOB_RECURSE staged_files RELATIVE ${staged} ${staged}/*)
    foreach(file IN LISTS staged_files)
        if(NOT file IN_LIST tracked)
            file(REMOVE ${staged}/${file})
        endif()
    endforeach()
    # And the folders that held only such files, deepest first.
    file(GLOB_RECURSE folders LIST_DIRECTORIES true ${staged}/*)
    list(SORT folders ORDER DESCENDING)
    foreach(folder IN LISTS folders)
        file(GLOB entries ${folder}/*)
        if(IS_DIRECTORY ${folder} AND NOT entries)
            file(REMOVE_RECURSE ${folder})
        endif()
    endforeach()
else()
    message(NOTICE "${source_dir} is not a git checkout: the source tarball holds every file "
                   "in it but what git would ignore.")
endif()

if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    file(WRITE ${staged}/source-date-epoch "$ENV{SOURCE_DATE_EPOCH}\n")
endif()
