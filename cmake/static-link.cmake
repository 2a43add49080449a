# With LINK_STATIC on, the program is linked into one static position-independent executable:
# no dynamic loader and no shared C++ runtime to load, which is most of what a dynamically linked
# build of it spends before main. Relative relocations are packed, and unused sections dropped,
# to shorten what start-up still has to do. Distributions that require dynamic linking leave it
# off.
option(LINK_STATIC "Link the program statically, as a static position-independent executable"
       OFF)

add_library(static-link INTERFACE)
if(LINK_STATIC)
    target_compile_options(static-link INTERFACE -fPIE -ffunction-sections -fdata-sections)
    target_link_options(static-link INTERFACE -static-pie -Wl,--gc-sections)

    include(CheckLinkerFlag)
    check_linker_flag(CXX -Wl,-z,pack-relative-relocs linker_packs_relative_relocations)
    if(linker_packs_relative_relocations)
        target_link_options(static-link INTERFACE -Wl,-z,pack-relative-relocs)
    endif()
endif()
