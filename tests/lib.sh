# Shared plumbing for the black-box tests: how to run the program, what it must print, and a
# small runner that reports each case. A test script sources this file, declares its cases
# with `check`, and ends with `finish`.
set -u -o pipefail

# The program under test, the system it was built for, and the command that launches it: an
# emulator when it was built for another system, or a checker such as valgrind. A case that runs
# the program under a tool of its own, such as strace, launches it with the emulator alone.
program=${EARLY_EXIT:?EARLY_EXIT must name the early-exit executable}
target_system=${TARGET_SYSTEM:-$(uname -s)}
launcher=${PROGRAM_LAUNCHER:-}
emulator=${PROGRAM_EMULATOR:-}
export program launcher emulator

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

# The six lines as a terminal shows them, and the bytes the program writes to standard output:
# Windows writes each line end as CR LF.
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
expected_lines=$tests_dir/expected-output.txt
expected_output=$expected_lines
if [ "$target_system" = Windows ]; then
    expected_output=$scratch/expected-output-crlf.txt
    sed 's/$/\r/' "$expected_lines" >"$expected_output"
    # The program as Windows names it: Wine shows the whole Unix file system as drive Z:.
    windows_program=Z:${program//\//\\}
    export windows_program
fi
title=earlyexit.test
title_sequence=$'\e]0;'$title$'\a'

# run_program ARG... : runs the program as a user's shell would (SIGPIPE at its default, whatever
# the test runner inherited), bounded in time so that a hang fails the case. --foreground keeps
# it in the terminal's foreground process group, where a user's shell would start it.
run_program() {
    timeout --foreground -k 2 10 env --default-signal=PIPE $launcher "$program" "$@"
}
export -f run_program

# in_terminal SNIPPET : runs a bash snippet in a pseudo-terminal of its own, as if typed at an
# xterm, and prints everything the snippet wrote to that terminal. The status is the snippet's.
in_terminal() {
    TERM=xterm SHELL=$(command -v bash) timeout -k 2 20 script -qec "set -o pipefail; $1" /dev/null
}

# require TOOL... : skips the whole file when a tool is missing; in CI, where every tool must be
# installed, a missing tool fails instead.
require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        if [ -n "${CI:-}" ]; then
            echo "FAILED: $tool is not installed, and CI must install it"
            exit 1
        fi
        echo "SKIPPED: $tool is not installed"
        exit 77
    done
}

# check DESCRIPTION COMMAND... : one case, run in a fresh directory with nothing on standard
# input; it passes when the command succeeds. Its output is shown only when it fails.
check() {
    local description=$1
    shift
    local dir
    dir=$(mktemp -d "$scratch/case.XXXXXX")
    if (cd "$dir" && "$@") </dev/null >"$dir.log" 2>&1; then
        passed=$((passed + 1))
        echo "ok - $description"
    else
        failed=$((failed + 1))
        echo "not ok - $description"
        sed 's/^/    /' "$dir.log"
    fi
}

# check_each FUNCTION : reads a table of cases from standard input, one "description | snippet"
# a line, and checks FUNCTION SNIPPET for each.
check_each() {
    local lines line description
    mapfile -t lines
    for line in "${lines[@]}"; do
        description=${line%%|*}
        description=${description%"${description##*[! ]}"}
        check "$description" "$1" "${line#*|}"
    done
}

# A file whose cases all went unchecked has shown nothing, and fails.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

# The assertions. Each says what it expected when it fails.

expect_status() { # EXPECTED ACTUAL
    [ "$1" = "$2" ] || {
        echo "exit status: expected $1, got $2"
        return 1
    }
}

expect_bytes() { # EXPECTED-FILE ACTUAL-FILE
    cmp -s "$1" "$2" || {
        echo "expected bytes:"
        od -c "$1"
        echo "actual bytes:"
        od -c "$2"
        return 1
    }
}

expect_empty() { # FILE
    [ -f "$1" ] || {
        echo "expected an empty file $1, there is none"
        return 1
    }
    [ ! -s "$1" ] || {
        echo "expected $1 to be empty, it holds:"
        od -c "$1"
        return 1
    }
}

expect_line() { # FILE LINE
    grep -qxF -- "$2" "$1" || {
        echo "expected a line '$2' in $1, which holds:"
        cat "$1"
        return 1
    }
}
