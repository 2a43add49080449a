# The title call reports success only when it sent the title to the terminal.
. "$(dirname "$0")/lib.sh"
require script setsid
probe=${TITLE_PROBE:?TITLE_PROBE must name the title probe}
export probe

reports() { # EXPECTED-PROBE-STATUS SNIPPET-THAT-RUNS-THE-PROBE
    in_terminal "$2" >screen
    expect_status "$1" $?
}

reports_success() { reports 0 "$1"; }
reports_failure() { reports 1 "$1"; }

check_each reports_success <<'CASES'
in the foreground of a terminal        | $launcher "$probe" title
CASES
check_each reports_failure <<'CASES'
with no controlling terminal           | setsid -w $launcher "$probe" title
with TERM=dumb                         | TERM=dumb $launcher "$probe" title
in the background                      | set -m; $launcher "$probe" title & wait $!
CASES

finish
