# Run by CPack after it makes the packages. CPack adds each archive's entries in the order the
# file system lists them, which differs from one file system to the next, and gives the folders
# it makes, and the .deb's own members, the builder's umask. This writes each package again with
# the standard tools: its entries in name order, dated SOURCE_DATE_EPOCH, owned by root and
# writable by the owner alone, so that the same sources always make the same bytes. The .deb
# also gets the one field that CPack cannot write, Built-Using. (rpmbuild makes the .rpm that way
# itself, as cmake/packaging.cmake tells it to.)
set(epoch $ENV{SOURCE_DATE_EPOCH})

function(run)
    execute_process(COMMAND ${ARGV} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# unpack UNPACKED COMMAND... : unpacks a package into UNPACKED with COMMAND, then gives all it
# holds permissions that no umask changes: the owner's, plus write; read, and search where the
# owner has it, for everyone else.
function(unpack unpacked)
    run(${ARGN})
    run(chmod -R u+rw,go=rX ${unpacked})
endfunction()

function(needs)
    foreach(tool IN LISTS ARGV)
        find_program(tool_${tool} ${tool})
        if(NOT tool_${tool})
            message(WARNING "${tool} is not installed: ${package} is left in the order CPack made it")
            set(tools_found FALSE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(tools_found TRUE PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/normalised)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})

    if(package MATCHES "\\.deb$")
        needs(dpkg-deb chmod)
        if(tools_found)
            # dpkg-deb sorts the entries, dates them with SOURCE_DATE_EPOCH and fixes the modes of
            # the package's own members.
            unpack(${unpacked} dpkg-deb --raw-extract ${package} ${unpacked})
            if(CPACK_EARLY_EXIT_BUILT_USING)
                file(READ ${unpacked}/DEBIAN/control control)
                string(REPLACE "\nDescription:"
                               "\nBuilt-Using: ${CPACK_EARLY_EXIT_BUILT_USING}\nDescription:"
                               control "${control}")
                file(WRITE ${unpacked}/DEBIAN/control "${control}")
            endif()
            run(dpkg-deb --root-owner-group -Zgzip -z9 --build ${unpacked} ${package})
        endif()
    elseif(NOT epoch MATCHES "^[0-9]+$")
        message(WARNING "SOURCE_DATE_EPOCH is not set: ${package} is left as CPack made it")
    elseif(package MATCHES "\\.tar\\.gz$")
        needs(tar gzip chmod)
        if(tools_found)
            unpack(${unpacked} tar -xzf ${package} -C ${unpacked})
            file(GLOB top_level RELATIVE ${unpacked} ${unpacked}/*)
            run(tar --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner --format=gnu
                -cf ${unpacked}.tar -C ${unpacked} ${top_level})
            run(gzip -9nf ${unpacked}.tar)
            file(RENAME ${unpacked}.tar.gz ${package})
        endif()
    elseif(package MATCHES "\\.zip$")
        needs(unzip zip touch chmod)
        if(tools_found)
            unpack(${unpacked} unzip -q ${package} -d ${unpacked})
            file(GLOB_RECURSE files RELATIVE ${unpacked} ${unpacked}/*)
            # A zip holds local times: in UTC, every entry shows the one date.
            run(${CMAKE_COMMAND} -E env TZ=UTC touch -d @${epoch} ${files}
                WORKING_DIRECTORY ${unpacked})
            file(REMOVE ${package})
            run(${CMAKE_COMMAND} -E env TZ=UTC zip -X -9 -q ${package} ${files}
                WORKING_DIRECTORY ${unpacked})
        endif()
    endif()
    file(REMOVE_RECURSE ${unpacked})
endforeach()
