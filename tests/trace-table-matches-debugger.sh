# The README's trace table and its walk-through in gdb show what gdb really sees: the counter as
# each line is written, and after each step, pass by pass, and what each way out of the loop
# made of it.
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

gdb_ran_to_the_end() {
    expect_status 0 "$gdb_status" || return 1
    grep -q 'exited normally' "$scratch/gdb.out" || {
        cat "$scratch/gdb.out"
        return 1
    }
}

# The table that gdb's run gives, one row per pass: a pass begins where a line is written. The
# early exit looks at a after a++; the loop's own test is never asked where the break fired, and
# otherwise it said yes wherever another pass followed.
table_from_the_run() {
    awk '/^writing the line for a = / { written[++passes] = $NF }
         /^after a\+\+, a = / { stepped[passes] = $NF }
         END {
             for (pass = 1; pass <= passes; pass++) {
                 early_exit = stepped[pass] > 15 ? "true: `break`" : "false"
                 if (stepped[pass] > 15) own_test = "never asked"
                 else own_test = pass < passes ? "true: run again" : "false: leave"
                 printf "| %d | %d | %d | %s | %s |\n", pass, written[pass], stepped[pass],
                     early_exit, own_test
             }
         }' "$scratch/gdb.out"
}

# The README's table of passes, "| pass | a written | a after a++ | a > 15 | a < 20 |", its rows
# with one space around each cell.
table_in_the_readme() {
    awk -F'|' '
        /^\| *pass *\|/ { table = 1; next }
        table && /^\| *-/ { next }
        table && /^\|/ {
            row = "|"
            for (cell = 2; cell < NF; cell++) {
                gsub(/^ +| +$/, "", $cell)
                row = row " " $cell " |"
            }
            print row
            next
        }
        table { exit }' "$readme"
}

table_matches_the_run() {
    table_in_the_readme >table
    [ -s table ] || {
        echo "found no trace table in the README"
        return 1
    }
    table_from_the_run >seen
    [ -s seen ] || {
        echo "gdb saw no pass of the loop:"
        cat "$scratch/gdb.out"
        return 1
    }
    expect_bytes seen table || {
        diff seen table
        return 1
    }
}

# What the README shows and what gdb printed, line for line, with what changes from one run to
# the next (addresses, the process's number) put the same way in both.
without_what_changes() {
    sed -E 's/0x[0-9a-f]+/0x.../g; s/process [0-9]+/process N/g' "$@"
}

# The README shows the run's output in the text block that follows the gdb command.
readme_shows_the_run() {
    awk '/gdb -q -batch -x docs\/watch-a.gdb/ { found = 1 }
         found && /^```text$/ { p = 1; next } p && /^```$/ { exit } p' "$readme" >shown
    [ -s shown ] || {
        echo "found no output of the walk-through in the README"
        return 1
    }
    without_what_changes shown >shown-run
    without_what_changes "$scratch/gdb.out" >seen-run
    expect_bytes seen-run shown-run || {
        diff seen-run shown-run
        return 1
    }
}

check "gdb runs the walk-through to the program's normal end" gdb_ran_to_the_end
check "the trace table's passes, values and results are what gdb saw" table_matches_the_run
check "the README shows what the walk-through prints, gdb's own lines too" readme_shows_the_run

finish
