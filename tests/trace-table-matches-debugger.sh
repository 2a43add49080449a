# The README's trace table and its walk-through in gdb show what gdb really sees: the counter as
# each line is written, and after each step, pass by pass.
. "$(dirname "$0")/lib.sh"
require gdb
source_dir=$(cd "$tests_dir/.." && pwd)
readme=$source_dir/README.md

# The walk-through, run as the README says, on the build under test. LeakSanitizer cannot work
# under a debugger, so a sanitized build checks leaks in the other tests.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 timeout -k 2 60 \
    gdb -q -batch -x "$source_dir/docs/watch-a.gdb" "$program" </dev/null >"$scratch/gdb.out" 2>&1
gdb_status=$?
export readme scratch gdb_status

# The lines that are the lesson, without gdb's notes on breakpoints, threads and the process.
lesson_lines() { grep -E '^(writing the line for a = |after a\+\+, a = |value of a: )' "$@"; }

# The README's table of passes: one row per pass, "| pass | a written | a after a++ | ...".
table_column() { # COLUMN
    awk -F'|' -v column="$1" '
        /^\| *pass *\|/ { table = 1; next }
        table && /^\| *-/ { next }
        table && /^\|/ { gsub(/ /, "", $column); print $column; next }
        table { exit }' "$readme"
}

gdb_ran_to_the_end() {
    expect_status 0 "$gdb_status" || return 1
    grep -q 'exited normally' "$scratch/gdb.out" || {
        cat "$scratch/gdb.out"
        return 1
    }
}

table_matches() { # COLUMN NOTE-THAT-GDB-PRINTS-BEFORE-THE-VALUE
    table_column "$1" >table
    sed -n "s/^$2//p" "$scratch/gdb.out" >seen
    [ -s table ] || {
        echo "found no trace table in the README"
        return 1
    }
    expect_bytes seen table
}

# The README shows the run's output in the text block that follows the gdb command.
readme_shows_the_run() {
    awk '/gdb -q -batch -x docs\/watch-a.gdb/ { found = 1 }
         found && /^```text$/ { p = 1; next } p && /^```$/ { exit } p' "$readme" >shown
    lesson_lines shown >shown-lesson
    lesson_lines "$scratch/gdb.out" >seen-lesson
    [ -s shown-lesson ] || {
        echo "found no output of the walk-through in the README"
        return 1
    }
    expect_bytes seen-lesson shown-lesson
}

check "gdb runs the walk-through to the program's normal end" gdb_ran_to_the_end
check "the table's values of a when each line is written are what gdb saw" \
    table_matches 3 'writing the line for a = '
check "the table's values of a after each a++ are what gdb saw" \
    table_matches 4 'after a++, a = '
check "the README shows what the walk-through prints" readme_shows_the_run

finish
