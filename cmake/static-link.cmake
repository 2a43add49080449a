# With LINK_STATIC on, the program is linked into one static position-independent executable:
# no dynamic loader and no shared C++ runtime to load, which is most of what a dynamically linked
# build of it spends before main. Relative relocations are packed, and unused sections dropped,
# to shorten what start-up still has to do. Distributions that require dynamic linking leave it
# off. A toolchain that cannot link a static PIE (Apple's linker, for one) gets a dynamically
# linked build instead, with a message that says so; STATIC_PIE tells which one was made.
option(LINK_STATIC "Link the program statically, as a static position-independent executable"
       OFF)

add_library(static-link INTERFACE)
set(STATIC_PIE OFF)
if(LINK_STATIC)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -static-pie linker_links_static_pie)
    if(linker_links_static_pie)
        set(STATIC_PIE ON)
        target_compile_options(static-link INTERFACE -fPIE -ffunction-sections -fdata-sections)
        target_link_options(static-link INTERFACE -static-pie -Wl,--gc-sections)
        # A linker that only warns that it ignores the flag, as Arm's in binutils 2.40 does,
        # does not support it.
        check_linker_flag(CXX -Wl,--fatal-warnings,-z,pack-relative-relocs
                          linker_packs_relative_relocations)
        if(linker_packs_relative_relocations)
            target_link_options(static-link INTERFACE -Wl,-z,pack-relative-relocs)
        endif()
    else()
        message(NOTICE "This toolchain cannot link a static PIE: early-exit is linked "
                       "dynamically instead, as a position-independent executable.")
    endif()
endif()
