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

# main's locals, in the order they are declared, each with its value: none is set before main runs.
set(MAIN_LOCALS "")
string(JSON local_count LENGTH "${trace}" locals)
if(local_count GREATER 0)
    math(EXPR last "${local_count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${trace}" locals ${index} name)
        set(id "")
        if(name STREQUAL "a")
            set(id " id=\"value-of-a\"")
        endif()
        string(APPEND MAIN_LOCALS "\n            <div><dt><code>${name}</code></dt>"
               "<dd${id} data-local=\"${name}\">not set yet</dd></div>")
    endforeach()
endif()

# The variants in the order that a learner meets them: each after the variants that its patch
# says, on a "Builds on:" line above the diff, that it builds on; otherwise by name.
file(GLOB patches ${VARIANTS}/*.patch)
list(SORT patches)
set(names "")
foreach(patch IN LISTS patches)
    get_filename_component(name ${patch} NAME_WE)
    list(APPEND names ${name})
    file(STRINGS ${patch} builds_on REGEX "^Builds on: ")
    list(TRANSFORM builds_on REPLACE "^Builds on: " "")
    string(REPLACE "," ";" builds_on "${builds_on}")
    list(TRANSFORM builds_on STRIP)
    set(builds_on_${name} ${builds_on})
endforeach()
set(ordered "")
while(NOT names STREQUAL "")
    set(placed "")
    foreach(name IN LISTS names)
        set(ready TRUE)
        foreach(base IN LISTS builds_on_${name})
            list(FIND ordered ${base} at)
            if(at EQUAL -1)
                set(ready FALSE)
            endif()
        endforeach()
        if(ready)
            set(placed ${name})
            break()
        endif()
    endforeach()
    if(placed STREQUAL "")
        message(FATAL_ERROR "The variants ${names} build on variants that are missing, or on "
                            "each other in a circle")
    endif()
    list(APPEND ordered ${placed})
    list(REMOVE_ITEM names ${placed})
endwhile()

set(VARIANT_OPTIONS "")
foreach(name IN LISTS ordered)
    set(patch ${VARIANTS}/${name}.patch)
    variant_idea(idea ${patch})
    escape_html(idea "${idea}")
    string(APPEND VARIANT_OPTIONS
           "\n          <option value=\"${name}\">${name}: ${idea}</option>")
endforeach()
configure_file(${TEMPLATE} ${PAGE} @ONLY)
