# A Wine prefix of the build's own for the tests, made afresh once per test run, with a wineserver
# kept running through the run so that each case does not pay to start one.
find_program(WINEBOOT wineboot REQUIRED)
find_program(WINESERVER wineserver REQUIRED)

set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_environment WINEPREFIX=${wine_prefix} WINEDEBUG=-all
                     # No prompts to install Wine's .NET and browser engine: the tests need neither.
                     WINEDLLOVERRIDES=mscoree,mshtml=)

# The server outlives the test that starts it, so it must not hold on to CTest's output pipe.
add_test(NAME wine-prefix-start
         COMMAND ${BASH} -c [[rm -rf "$0" && "$1" --init && "$2" --wait &&
                              "$2" --persistent </dev/null >/dev/null 2>&1]]
                 ${wine_prefix} ${WINEBOOT} ${WINESERVER})
add_test(NAME wine-prefix-stop COMMAND ${WINESERVER} --kill)
set_tests_properties(wine-prefix-start wine-prefix-stop PROPERTIES ENVIRONMENT "${wine_environment}"
                                                                   TIMEOUT 120)
set_tests_properties(wine-prefix-start PROPERTIES FIXTURES_SETUP wine-prefix)
set_tests_properties(wine-prefix-stop PROPERTIES FIXTURES_CLEANUP wine-prefix)
