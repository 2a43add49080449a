# The notes installed beside the program: its README and LICENSE, and the two files the README
# shows a reader who has only the installed copy, the program's source and a picture of its page.
# A link in the README to anything else in the source tree (the variants, the tests, the tools'
# settings) would lead nowhere there, so the installed copy gives it as plain text.
set(readme_links_installed src/main.cpp docs/page.png)
set(installed_docs ${PROJECT_BINARY_DIR}/installed-docs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md LICENSE src/main.cpp)

file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${readme}")
# Each "](target)", as just the target: a bracket would split the list in the wrong places.
string(REGEX REPLACE "\\]\\(([^)]+)\\)" "\\1" targets "${links}")
foreach(target IN LISTS targets)
    if(NOT target MATCHES "^[a-z]+:" AND NOT target IN_LIST readme_links_installed)
        string(REGEX REPLACE "[][.+*?^$()|\\]" "\\\\\\0" target_pattern "${target}")
        string(REGEX REPLACE "\\[([^]]*)\\]\\(${target_pattern}\\)" "\\1" readme "${readme}")
    endif()
endforeach()

# write_text FILE CONTENT : writes a text file for installing, touching it only when it changes.
function(write_text file content)
    set(old_content "")
    if(EXISTS ${installed_docs}/${file})
        file(READ ${installed_docs}/${file} old_content)
    endif()
    if(NOT old_content STREQUAL content)
        file(WRITE ${installed_docs}/${file} "${content}")
    endif()
endfunction()

write_text(README.md "${readme}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(READ ${PROJECT_SOURCE_DIR}/src/main.cpp program_source)
write_text(LICENSE "${licence}")
write_text(src/main.cpp "${program_source}")

# install_docs DESTINATION : installs the notes into DESTINATION.
function(install_docs destination)
    install(DIRECTORY ${installed_docs}/ DESTINATION ${destination})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/page.png DESTINATION ${destination}/docs)
endfunction()
