# Writes a variant of the program, src/main.cpp with the variant's patch applied, and the data that
# the page shows of it: its name, its one idea, the lines its patch changes and the patched source.
#   cmake -DGIT=git -DSOURCE=src/main.cpp -DPATCH=variants/NAME.patch -DPATCHED=NAME/main.cpp
#         -DDATA=site/variants/NAME.json -P apply-variant.cmake
include(${CMAKE_CURRENT_LIST_DIR}/json-string.cmake)
get_filename_component(name ${PATCH} NAME_WE)
get_filename_component(tree ${PATCHED} DIRECTORY)
set(tree ${tree}/tree)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree}/src)
file(COPY_FILE ${SOURCE} ${tree}/src/main.cpp)
# The build tree may stand inside the project's repository: git must not look for one above the
# copy, or it would apply the patch to the project's own file.
get_filename_component(above ${tree} DIRECTORY)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env GIT_CEILING_DIRECTORIES=${above} ${GIT} apply ${PATCH}
    WORKING_DIRECTORY ${tree}
    RESULT_VARIABLE applied)
if(NOT applied EQUAL 0)
    message(FATAL_ERROR "variants/${name}.patch does not apply to src/main.cpp")
endif()
file(COPY_FILE ${tree}/src/main.cpp ${PATCHED} ONLY_IF_DIFFERENT)

# The patch from its first hunk on, without the idea and the file names above it.
file(READ ${PATCH} patch)
string(FIND "${patch}" "\n@@" hunks)
math(EXPR hunks "${hunks} + 1")
string(SUBSTRING "${patch}" ${hunks} -1 change)
file(READ ${PATCHED} source)
variant_idea(idea ${PATCH})
json_string(name_json "${name}")
json_string(idea_json "${idea}")
json_string(change_json "${change}")
json_string(source_json "${source}")
file(WRITE ${DATA}
     "{\"name\": ${name_json}, \"idea\": ${idea_json}, \"change\": ${change_json}, \"source\": ${source_json}}\n")
