# When standard output cannot be written, the program still exits with status 0, at once, and
# says nothing on standard error.
. "$(dirname "$0")/lib.sh"
require script

exits_0() { # SNIPPET-THAT-RUNS-THE-PROGRAM
    eval "$1" 2>err
    expect_status 0 $? && expect_empty err
}

# A pipe whose only reader closed before the program started.
run_with_reader_gone() {
    mkfifo pipe
    exec 3<>pipe 4>pipe 3<&-
    run_program >&4
}

check_each exits_0 <<'CASES'
standard output closed                           | run_program >&-
standard output is /dev/full                     | run_program >/dev/full
standard output is a pipe whose reader has gone  | run_with_reader_gone
CASES

# A file that has grown to the file-size limit, 1 KiB, which leaves room for the small files that
# a checker such as valgrind writes for itself, but none for a line more.
run_with_file_at_limit() {
    head -c 1024 /dev/zero >out
    (ulimit -f 1 && run_program >>out)
}

# Windows has no file-size limit; under Wine the limit would be the host's, and the signal it
# raises would end Wine itself.
if [ "$target_system" != Windows ]; then
    check_each exits_0 <<'CASES'
standard output is a file at the file-size limit | run_with_file_at_limit
CASES
fi

if [ "$target_system" = Windows ]; then
    check_each exits_0 <<'CASES'
standard output is NUL, from cmd                 | timeout 10 $launcher cmd /c "$windows_program >NUL"
CASES
fi

# The terminal the title goes to may be opened as descriptor 1 when standard output is closed;
# it must be closed again before the first line is written.
# Under Node there is no title to send, and nothing at all reaches the terminal.
lines_never_reach_the_terminal() {
    in_terminal 'run_program >&-' >screen
    expect_status 0 $? || return 1
    if [ "$target_system" = Emscripten ]; then
        : >title
    else
        printf '%s' "$title_sequence" >title
    fi
    expect_bytes title screen
}
check "with standard output closed, only the title reaches the terminal" \
    lines_never_reach_the_terminal

finish
