# Cross-compiles to WebAssembly with Emscripten (Debian's emscripten, or an emsdk on PATH), through
# the toolchain file that comes with it.
find_program(EMCC emcc REQUIRED)
file(REAL_PATH ${EMCC} emcc_script)
get_filename_component(emscripten_root ${emcc_script} DIRECTORY)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emcc runs helper scripts that load modules from /usr/share/nodejs, where Debian's own
# Node looks and a Node from elsewhere does not: send such a Node there too, for the compiler
# checks that run now and for every link that runs later.
if(IS_DIRECTORY /usr/share/nodejs)
    set(ENV{NODE_PATH} /usr/share/nodejs)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
