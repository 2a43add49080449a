# With CHECK_JAVASCRIPT on, the build fails on any ESLint finding in the project's JavaScript and
# on any file that Prettier would lay out otherwise. Both come from node_modules/, as npm ci
# installs them at the versions package-lock.json pins; eslint.config.js, prettier.config.js and
# .prettierignore say which files each looks at.
option(CHECK_JAVASCRIPT "Fail the build on ESLint findings, or files that Prettier would change"
       OFF)
if(CHECK_JAVASCRIPT)
    find_program(ESLINT eslint PATHS ${PROJECT_SOURCE_DIR}/node_modules/.bin NO_DEFAULT_PATH)
    find_program(PRETTIER prettier PATHS ${PROJECT_SOURCE_DIR}/node_modules/.bin NO_DEFAULT_PATH)
    if(NOT ESLINT OR NOT PRETTIER)
        message(FATAL_ERROR "CHECK_JAVASCRIPT needs ESLint and Prettier: run npm ci in "
                            "${PROJECT_SOURCE_DIR}")
    endif()
    # Warnings count too: a finding is a finding.
    add_custom_target(
        eslint-check ALL
        COMMAND ${ESLINT} --max-warnings 0 .
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Checking the JavaScript with ESLint"
        VERBATIM)
    add_custom_target(
        prettier-check ALL
        COMMAND ${PRETTIER} --check .
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Checking the layout of the JavaScript, HTML and CSS with Prettier"
        VERBATIM)
endif()
