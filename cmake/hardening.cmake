# With HARDENING on, the program is built with the protections that distributions expect of a
# shipped binary, each where the compiler and linker support it. Everywhere: stack protector and
# _FORTIFY_SOURCE (which needs optimisation). On ELF systems: a position-independent executable,
# stack-clash protection, control-flow protection (on x86-64 CET's indirect-branch tracking and
# shadow stack, on Arm pointer authentication and branch target identification), full RELRO with
# immediate binding, and a non-executable stack. On Windows, where the stack is probed page by page
# already and the rest has no meaning: address-space layout randomisation, high-entropy too, and
# data execution prevention.
option(HARDENING "Build with the hardening that distributions expect of a shipped binary" OFF)

add_library(hardening INTERFACE)
if(HARDENING)
    include(CheckCXXCompilerFlag)
    include(CheckLinkerFlag)
    include(CheckPIESupported)

    if(WIN32)
        set(compiler_flags -fstack-protector-strong)
        set(linker_flags -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
        # MinGW-w64's checked string functions and stack canary come from GCC's libssp, linked
        # statically like the rest of the runtime, so that the .exe needs no DLL of it.
        if(MINGW)
            target_link_libraries(hardening INTERFACE ssp)
        endif()
    else()
        set(compiler_flags -fstack-protector-strong -fstack-clash-protection -fcf-protection
                           -mbranch-protection=standard)
        set(linker_flags -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
        # A static build is a static PIE already; the -pie that CMake would add here undoes its
        # -static-pie.
        if(NOT STATIC_PIE)
            check_pie_supported(LANGUAGES CXX)
            set(CMAKE_POSITION_INDEPENDENT_CODE ON)
        endif()
    endif()

    # A compiler that only warns about a flag, as Clang does about another architecture's, does
    # not support it.
    set(CMAKE_REQUIRED_FLAGS -Werror)
    foreach(flag IN LISTS compiler_flags)
        string(MAKE_C_IDENTIFIER "compiler_has${flag}" supported)
        check_cxx_compiler_flag(${flag} ${supported})
        if(${supported})
            target_compile_options(hardening INTERFACE ${flag})
        endif()
    endforeach()
    unset(CMAKE_REQUIRED_FLAGS)
    target_compile_options(hardening INTERFACE
                           $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)

    foreach(flag IN LISTS linker_flags)
        string(MAKE_C_IDENTIFIER "linker_has${flag}" supported)
        check_linker_flag(CXX ${flag} ${supported})
        if(${supported})
            target_link_options(hardening INTERFACE ${flag})
        endif()
    endforeach()
endif()
