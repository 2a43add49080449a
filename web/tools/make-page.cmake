# Writes the page, with the program's source shown in it as the file stands now, the number of
# stops in its trace, and a choice of the program or any variant in variants/.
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

# The source as it stands, as plain text: the lesson numbers its lines when it starts, after the
# first frame, which lays out a single text faster than one element per line.
file(READ ${SOURCE} source)
escape_html(MAIN_SOURCE "${source}")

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
