# The traces that the page steps through are what gdb records now from the program and from each
# variant: recorded again, every one is the same, byte for byte.
. "$(dirname "$0")/lib.sh"
require gdb git g++
source_dir=$(cd "$tests_dir/.." && pwd)
committed=$source_dir/web/traces
recorded=$scratch/traces

"$source_dir/web/traces/record-traces" "$recorded" >"$scratch/record.log" 2>&1
record_status=$?
export committed recorded scratch record_status

traces_agree() { # EXPECTED-FILE ACTUAL-FILE
    cmp -s "$1" "$2" || {
        diff -u "$1" "$2" | head -40
        echo "$(basename "$1") differs from what gdb records now: refresh the traces with"
        echo "    web/traces/record-traces"
        return 1
    }
}

gdb_recorded_every_trace() {
    expect_status 0 "$record_status" || {
        cat "$scratch/record.log"
        return 1
    }
    # One trace for each program, and none for a variant that has gone.
    (cd "$committed" && ls -- *.json) >committed-names
    (cd "$recorded" && ls -- *.json) >recorded-names
    expect_bytes recorded-names committed-names
}

# Lines as gdb's `next` stops at them: the title, the start, five passes that go round again, a
# sixth that leaves by the break, then the return and main's end.
program_stops_as_the_lesson_says() {
    printf '%s\n' 17 19 24 25 29 32 24 25 29 32 24 25 29 32 24 25 29 32 24 25 29 32 \
        24 25 29 30 34 35 >expected-lines
    sed -n 's/^ *"line": \([0-9]*\),$/\1/p' "$recorded/early-exit.json" >lines
    expect_bytes expected-lines lines
}

# A trace that is wrong in one value of a is not the same as the one gdb records.
one_value_off_is_caught() {
    sed '0,/"a": 13,/s//"a": 14,/' "$recorded/early-exit.json" >one-off.json
    ! cmp -s one-off.json "$recorded/early-exit.json" || {
        echo "found no value of a to change"
        return 1
    }
    ! traces_agree "$recorded/early-exit.json" one-off.json
}

check "gdb records a trace for the program and for every variant, as committed" \
    gdb_recorded_every_trace
check "the program's trace stops at each line that runs, in order" program_stops_as_the_lesson_says
check "a trace with a value of a one off is caught" one_value_off_is_caught
for trace in "$committed"/*.json; do
    name=$(basename "$trace")
    check "$name is what gdb records" traces_agree "$trace" "$recorded/$name"
done

finish
