# The traces that the page steps through are what gdb records now from the program and from each
# variant, and so are those of the learner programs in tests/fixtures: recorded again, every one
# is the same, byte for byte.
. "$(dirname "$0")/lib.sh"
require gdb git "${TRACE_COMPILER:-clang++-19}"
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

# The stops of a trace, one a line: its line, and the value of the local NAME there (null where it
# has none), read from the trace as the recorder lays it out, one field or value a line.
stops_with() { # NAME TRACE
    awk -v name="\"$1\"" '
        /^ "locals": \[/ { in_locals = 1 }
        in_locals && $1 == "\"name\":" {
            sub(/,$/, "", $2)
            if ($2 == name) { at = locals; found = 1 }
            locals++
        }
        /^ "stops": \[/ { in_locals = 0 }
        /^   "line": [0-9]+,$/ { sub(/,$/, "", $2); line = $2 }
        /^   "values": \[$/ { index_now = 0; in_values = 1; next }
        in_values && /^   \]/ { in_values = 0 }
        found && in_values && index_now++ == at {
            value = $0
            sub(/^ +/, "", value)
            sub(/,$/, "", value)
            print line, value
        }
        END { if (!found) { print "no local " name " in the trace"; exit 1 } }' "$2"
}

# Lines as gdb's `next` stops at them in Clang's build: the title, the start, five passes that go
# round again, a sixth that leaves by the break, then the return, whose line holds main's end.
program_stops_as_the_lesson_says() {
    printf '%s\n' 17 19 24 25 29 32 24 25 29 32 24 25 29 32 24 25 29 32 24 25 29 32 \
        24 25 29 30 34 >expected-lines
    stops_with a "$recorded/early-exit.json" >stops || {
        cat stops
        return 1
    }
    cut -d' ' -f1 stops >lines
    expect_bytes expected-lines lines
}

# A committed trace that is wrong in one value of a, as one left stale by a change would be, is
# caught by the comparison that each committed trace goes through, which names it.
one_value_off_is_caught() {
    cp -R "$committed" committed
    sed -i '0,/^    "13"$/s//    "14"/' committed/early-exit.json
    ! cmp -s committed/early-exit.json "$committed/early-exit.json" || {
        echo "found no value of a to change"
        return 1
    }
    if trace_is_recorded committed early-exit.json >caught; then
        echo "early-exit.json, with a value of a one off, agrees with what gdb records"
        return 1
    fi
    expect_line caught '-    "14"' &&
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

# a, the lesson's counter, holds whatever the stack held until its declaration has run: the trace
# has no value for it at any stop up to the one at its declaration, and a value at every stop
# after.
a_is_set_once_declared() { # NAME
    local declaration
    declaration=$(declaration_of_a "$1") || {
        echo "$declaration"
        return 1
    }
    stops_with a "$recorded/$1.json" >stops || {
        cat stops
        return 1
    }
    awk -v declared_at="$declaration" '
        function wrong(why) { print "step " NR ", at line " $1 ": " why; failed = 1 }
        !declared && $2 != "null" { wrong("a is " $2 " before line " declared_at " declares it") }
        declared && $2 == "null" { wrong("a has no value after line " declared_at " declared it") }
        $1 == declared_at { declared = 1 }
        END {
            if (!declared) print "no stop at line " declared_at ", which declares a"
            exit failed || !declared
        }' stops
}

# The learner programs whose traces the tests keep: each .cpp in tests/fixtures and in its
# stepping/ folder, with its trace, NAME.json, beside it.
fixtures=$(ls "$tests_dir"/fixtures/*.cpp "$tests_dir"/fixtures/stepping/*.cpp 2>/dev/null)

# The committed trace of the fixture SOURCE is the one that gdb records from it now.
fixture_is_recorded() { # SOURCE
    local committed_trace=${1%.cpp}.json
    [ -e "$committed_trace" ] || {
        echo "$1 has no trace beside it: record it with"
        echo "    web/traces/record-traces --fixture ${1#"$source_dir"/}"
        return 1
    }
    "$source_dir/web/traces/record-traces" --fixture "$1" recorded.json || return 1
    cmp -s "$committed_trace" recorded.json || {
        diff -u "$committed_trace" recorded.json | head -40
        echo "$(basename "$committed_trace") differs from what gdb records now: refresh it with"
        echo "    web/traces/record-traces --fixture ${1#"$source_dir"/}"
        return 1
    }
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
for fixture in $fixtures; do
    check "${fixture#"$tests_dir"/}'s trace is what gdb records" fixture_is_recorded "$fixture"
done

finish
