# The notes installed beside the program: its README and LICENSE, and the two files the README shows
# a reader who has only the installed copy, the program's source and a picture of its page. A link
# in the README to anything else in the source tree (the variants, the tools' settings, BUILDING.md
# and HACKING.md, which are for those who build and change it from its source) would lead nowhere
# there, so the installed copy gives it as plain text. On Windows the text files get CRLF line ends,
# which every editor there shows right, and the licence is LICENSE.txt, which Windows opens with a
# double click.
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

# write_text FILE CONTENT : writes a text file for installing, with the line ends of the system
# it is installed on, touching it only when it changes.
function(write_text file content)
    if(WIN32)
        string(REPLACE "\n" "\r\n" content "${content}")
    endif()
    # (file(READ) drops each CR, so the old file is compared byte for byte by file(COPY_FILE).)
    file(WRITE ${installed_docs}/${file}.new "${content}")
    file(COPY_FILE ${installed_docs}/${file}.new ${installed_docs}/${file} ONLY_IF_DIFFERENT)
    file(REMOVE ${installed_docs}/${file}.new)
endfunction()

write_text(README.md "${readme}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(READ ${PROJECT_SOURCE_DIR}/src/main.cpp program_source)
if(WIN32)
    write_text(LICENSE.txt "${licence}")
else()
    write_text(LICENSE "${licence}")
endif()
write_text(src/main.cpp "${program_source}")

# install_docs DESTINATION : installs the notes into DESTINATION.
function(install_docs destination)
    install(DIRECTORY ${installed_docs}/ DESTINATION ${destination})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/page.png DESTINATION ${destination}/docs)
endfunction()
