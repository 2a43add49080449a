# The man page renders without a warning and has every section a user looks for.
. "$(dirname "$0")/lib.sh"
require groff man
man_page=$(cd "$tests_dir/.." && pwd)/man/early-exit.1
export man_page

renders_without_warnings() {
    groff -man -ww -z "$man_page" 2>warnings
    expect_status 0 $? && expect_empty warnings
}

has_every_section() {
    MANWIDTH=80 man -l "$man_page" >page 2>warnings || return 1
    expect_empty warnings || return 1
    local section
    for section in NAME SYNOPSIS DESCRIPTION OUTPUT "EXIT STATUS" ENVIRONMENT EXAMPLES; do
        expect_line page "$section" || return 1
    done
}

check "groff renders it with every warning on and gives none" renders_without_warnings
check "man shows NAME, SYNOPSIS, DESCRIPTION, OUTPUT, EXIT STATUS, ENVIRONMENT and EXAMPLES" \
    has_every_section

finish
