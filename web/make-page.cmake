# Writes the page, with the program's source shown in it as the file stands now.
#   cmake -DTEMPLATE=index.html.in -DSOURCE=src/main.cpp -DPAGE=site/index.html -P make-page.cmake
file(READ ${SOURCE} MAIN_SOURCE)
string(REPLACE "&" "&amp;" MAIN_SOURCE "${MAIN_SOURCE}")
string(REPLACE "<" "&lt;" MAIN_SOURCE "${MAIN_SOURCE}")
string(REPLACE ">" "&gt;" MAIN_SOURCE "${MAIN_SOURCE}")
configure_file(${TEMPLATE} ${PAGE} @ONLY)
