# A Wine prefix of the build's own for the tests, made afresh once per test run, with a wineserver
# kept running through the run so that each case does not pay to start one.
find_program(WINEBOOT wineboot REQUIRED)
find_program(WINESERVER wineserver REQUIRED)

set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_environment WINEPREFIX=${wine_prefix} WINEDEBUG=-all
                     # No prompts to install Wine's .NET and browser engine: the tests need neither.
                     WINEDLLOVERRIDES=mscoree,mshtml=)

# Wine keeps its server's socket in the temporary folder, so every run of the prefix shares one,
# in the build tree, made with the prefix and removed when the server stops. Wine's first start
# writes menus and file types for the desktop into the home it is given, a test's own.
set(wine_tmp ${CMAKE_BINARY_DIR}/wine-tmp)
list(APPEND wine_environment TEST_TMPDIR=${wine_tmp})

# The server outlives the test that starts it, so it must not hold on to CTest's output pipe.
in_own_home(wine-prefix-start)
add_test(NAME wine-prefix-start
         COMMAND ${in_own_home} ${BASH} -c [[rm -rf "$0" && "$1" --init && "$2" --wait &&
                              "$2" --persistent </dev/null >/dev/null 2>&1]]
                 ${wine_prefix} ${WINEBOOT} ${WINESERVER})
in_own_home(wine-prefix-stop)
add_test(NAME wine-prefix-stop
         COMMAND ${in_own_home} ${BASH} -c [["$0" --kill; stopped=$?; rm -rf "$TMPDIR"
                                            exit $stopped]] ${WINESERVER})
set_tests_properties(wine-prefix-start wine-prefix-stop PROPERTIES ENVIRONMENT "${wine_environment}"
                                                                   TIMEOUT 120)
set_tests_properties(wine-prefix-start PROPERTIES FIXTURES_SETUP wine-prefix)
set_tests_properties(wine-prefix-stop PROPERTIES FIXTURES_CLEANUP wine-prefix)
