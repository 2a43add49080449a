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

# The committed trace NAME in FOLDER is the one that gdb recorded now.
trace_is_recorded() { # FOLDER NAME
    traces_agree "$1/$2" "$recorded/$2"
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

# A committed trace that is wrong in one value of a, as one left stale by a change would be, is
# caught by the comparison that each committed trace goes through, which names it.
one_value_off_is_caught() {
    cp -R "$committed" committed
    sed -i '0,/"a": 13,/s//"a": 14,/' committed/early-exit.json
    ! cmp -s committed/early-exit.json "$committed/early-exit.json" || {
        echo "found no value of a to change"
        return 1
    }
    if trace_is_recorded committed early-exit.json >caught; then
        echo "early-exit.json, with a value of a one off, agrees with what gdb records"
        return 1
    fi
    expect_line caught '-   "a": 14,' &&
        expect_line caught 'early-exit.json differs from what gdb records now: refresh the traces with'
}

# The line where the program NAME declares a, in src/main.cpp with NAME's patch applied.
declaration_of_a() { # NAME
    mkdir -p "$1/src"
    cp "$source_dir/src/main.cpp" "$1/src/main.cpp"
    if [ "$1" != early-exit ]; then
        # Outside any repository, git applies the patch to the copy alone.
        (cd "$1" && git apply "$source_dir/variants/$1.patch") || return 1
    fi
    grep -n '^ *int a = [0-9]*;$' "$1/src/main.cpp" >declarations
    [ "$(wc -l <declarations)" -eq 1 ] || {
        echo "expected one declaration of a in $1, found:"
        cat declarations
        return 1
    }
    cut -d: -f1 declarations
}

# a, main's one local, holds whatever the stack held until its declaration has run: the trace
# has no value for it at any stop up to the one at its declaration, and a value at every stop
# after. The stops are read from the trace as the recorder lays it out, one field a line.
a_is_set_once_declared() { # NAME
    local declaration
    declaration=$(declaration_of_a "$1") || {
        echo "$declaration"
        return 1
    }
    sed -n 's/^ *"line": \([0-9]*\),$/\1/p' "$recorded/$1.json" >lines
    sed -n 's/^ *"a": \(.*\),$/\1/p' "$recorded/$1.json" >values
    paste -d ' ' lines values | awk -v declared_at="$declaration" '
        function wrong(why) { print "step " NR ", at line " $1 ": " why; failed = 1 }
        !declared && $2 != "null" { wrong("a is " $2 " before line " declared_at " declares it") }
        declared && $2 == "null" { wrong("a has no value after line " declared_at " declared it") }
        $1 == declared_at { declared = 1 }
        END {
            if (!declared) print "no stop at line " declared_at ", which declares a"
            exit failed || !declared
        }'
}

check "gdb records a trace for the program and for every variant, as committed" \
    gdb_recorded_every_trace
check "the program's trace stops at each line that runs, in order" program_stops_as_the_lesson_says
check "a committed trace with a value of a one off is caught" one_value_off_is_caught
for trace in "$committed"/*.json; do
    name=$(basename "$trace")
    check "$name is what gdb records" trace_is_recorded "$committed" "$name"
    check "${name%.json} has no value of a before its declaration has run" \
        a_is_set_once_declared "${name%.json}"
done

finish
