# Writes the page, with the program's source shown in it as the file stands now, one element per
# line, the number of stops in its trace, and a choice of the program or any variant in variants/.
#   cmake -DTEMPLATE=index.html.in -DSOURCE=src/main.cpp -DTRACE=web/traces/early-exit.json
#         -DVARIANTS=variants -DPAGE=site/index.html -P make-page.cmake
include(${CMAKE_CURRENT_LIST_DIR}/json-string.cmake)

function(escape_html out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Each line in an element of its own, numbered from 1, with its line end inside it. (A CMake list
# would take the C++ semicolons for separators, so the lines are cut out one by one.)
file(READ ${SOURCE} source)
set(MAIN_SOURCE "")
set(number 0)
while(NOT source STREQUAL "")
    string(FIND "${source}" "\n" end)
    if(end EQUAL -1)
        string(LENGTH "${source}" end)
    else()
        math(EXPR end "${end} + 1")
    endif()
    string(SUBSTRING "${source}" 0 ${end} line)
    string(SUBSTRING "${source}" ${end} -1 source)
    math(EXPR number "${number} + 1")
    escape_html(line "${line}")
    string(APPEND MAIN_SOURCE "<span data-line=\"${number}\">${line}</span>")
endwhile()

file(READ ${TRACE} trace)
string(JSON MAIN_STOPS LENGTH "${trace}" stops)

set(VARIANT_OPTIONS "")
file(GLOB patches ${VARIANTS}/*.patch)
list(SORT patches)
foreach(patch IN LISTS patches)
    get_filename_component(name ${patch} NAME_WE)
    variant_idea(idea ${patch})
    escape_html(idea "${idea}")
    string(APPEND VARIANT_OPTIONS
           "\n          <option value=\"${name}\">${name}: ${idea}</option>")
endforeach()
configure_file(${TEMPLATE} ${PAGE} @ONLY)
