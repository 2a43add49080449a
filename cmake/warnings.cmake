# High warnings for the project's own targets, spelled for each compiler. Presets decide whether
# they are errors (CMAKE_COMPILE_WARNING_AS_ERROR).
add_library(warnings INTERFACE)
target_compile_options(
    warnings
    INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:
              -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual
              -Wold-style-cast -Wformat=2 -Wnull-dereference -Wimplicit-fallthrough -Wundef>
              $<$<CXX_COMPILER_ID:MSVC>:/W4 /permissive->)
