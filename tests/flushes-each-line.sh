# Each line reaches standard output in a write of its own, as soon as it is made, and the title
# is set before the first line is written.
. "$(dirname "$0")/lib.sh"
require script strace

# The trace that six flushed lines leave: one write(1, ...) per line.
while IFS= read -r line; do
    printf 'write(1, "%s\\n", %d) = %d\n' "$line" $((${#line} + 1)) $((${#line} + 1))
done <"$expected_output" >"$scratch/expected-writes"
export expected_writes=$scratch/expected-writes

# LeakSanitizer cannot work under a tracer, so a sanitized build checks leaks in the other tests.
flushes_each_line() { # REDIRECTION-OF-STDOUT
    in_terminal "strace -qq -s 256 -e trace=write -e signal=none -o trace \
        env --default-signal=PIPE ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 \
        $emulator \"\$program\" $1" >screen
    expect_status 0 $? || return 1
    grep '^write(1, ' trace | sed -E 's/\) +=/) =/' >writes
    expect_bytes "$expected_writes" writes || return 1
    # The title's write is the first write of all, and it is not to standard output.
    first=$(head -n 1 trace)
    case $first in
    'write(1, '*) echo "the first write went to standard output: $first" && return 1 ;;
    *'\33]0;'"$title"'\7"'*) ;;
    *) echo "the first write is not the title: $first" && return 1 ;;
    esac
}

check "output to a file is written a line at a time, after the title" flushes_each_line '>out'
check "output to a pipe is written a line at a time, after the title" flushes_each_line '| cat >out'
check "output to the terminal is written a line at a time, after the title" flushes_each_line ''

finish
