# Where setting the title would do harm or could not work, the program writes no title and
# still writes its six lines and exits with status 0, without stopping or hanging.
. "$(dirname "$0")/lib.sh"
require script setsid stty

writes_lines_but_no_title() { # SNIPPET-THAT-RUNS-THE-PROGRAM-WITH-OUTPUT-TO-out
    in_terminal "$1" >screen
    expect_status 0 $? && expect_bytes "$expected_output" out || return 1
    ! grep -q $'\e' screen || {
        echo "an escape sequence reached the terminal:"
        od -c screen
        return 1
    }
}

# A background job must not be stopped by SIGTTOU (tostop), nor retitle the terminal.
check_each writes_lines_but_no_title <<'CASES'
no controlling terminal                   | setsid -w bash -c 'run_program >out'
TERM unset                                | unset TERM; run_program >out
TERM=dumb                                 | TERM=dumb run_program >out
TERM=linux, which prints the sequence     | TERM=linux run_program >out
a background job under stty tostop        | set -m; stty tostop; run_program >out & wait $!
CASES

finish
