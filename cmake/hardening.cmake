# With HARDENING on, the program is built with the protections that distributions expect of a
# shipped binary, each where the compiler and linker support it: a position-independent
# executable, stack protector, stack-clash protection, control-flow protection (on x86-64 CET's
# indirect-branch tracking and shadow stack, on Arm pointer authentication and branch target
# identification), _FORTIFY_SOURCE (which needs optimisation), full RELRO with immediate binding,
# and a non-executable stack.
option(HARDENING "Build with the hardening that distributions expect of a shipped binary" OFF)

add_library(hardening INTERFACE)
if(HARDENING)
    include(CheckCXXCompilerFlag)
    include(CheckLinkerFlag)
    include(CheckPIESupported)

    # A static build is a static PIE already; the -pie that CMake would add here undoes its
    # -static-pie.
    if(NOT STATIC_PIE)
        check_pie_supported(LANGUAGES CXX)
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    endif()

    # A compiler that only warns about a flag, as Clang does about another architecture's, does
    # not support it.
    set(CMAKE_REQUIRED_FLAGS -Werror)
    foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection
                 -mbranch-protection=standard)
        string(MAKE_C_IDENTIFIER "compiler_has${flag}" supported)
        check_cxx_compiler_flag(${flag} ${supported})
        if(${supported})
            target_compile_options(hardening INTERFACE ${flag})
        endif()
    endforeach()
    unset(CMAKE_REQUIRED_FLAGS)
    target_compile_options(hardening INTERFACE
                           $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)

    foreach(flag -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
        string(MAKE_C_IDENTIFIER "linker_has${flag}" supported)
        check_linker_flag(CXX ${flag} ${supported})
        if(${supported})
            target_link_options(hardening INTERFACE ${flag})
        endif()
    endforeach()
endif()
