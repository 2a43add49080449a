# Where the toolchain cannot link a static PIE, the shipped build still builds: a hardened
# dynamic PIE, and a configure message that says so.
. "$(dirname "$0")/lib.sh"
readelf=${READELF:?READELF must name readelf}
require "$readelf"
cmake=${CMAKE_COMMAND:?CMAKE_COMMAND must name cmake}
settings=${BUILD_SETTINGS:?BUILD_SETTINGS must name the settings of the build under test}
export REAL_CXX=${CXX_COMPILER:?CXX_COMPILER must name the compiler of the build under test}
source_dir=$(cd "$tests_dir/.." && pwd)

# The build under test's settings, with a compiler that refuses -static-pie.
build=$scratch/build
"$cmake" -C "$settings" -DCMAKE_CXX_COMPILER="$tests_dir/fixtures/refuses-static-pie" \
    -S "$source_dir" -B "$build" >"$scratch/configure.log" 2>&1 &&
    "$cmake" --build "$build" --target early-exit >"$scratch/build.log" 2>&1
built=$?
export build built scratch readelf

builds_and_says_why() {
    expect_status 0 "$built" || {
        cat "$scratch/configure.log" "$scratch/build.log"
        return 1
    }
    grep -q 'cannot link a static PIE' "$scratch/configure.log" || {
        echo "configure said nothing of the static PIE it could not link:"
        cat "$scratch/configure.log"
        return 1
    }
}

is_a_hardened_dynamic_pie() {
    "$readelf" -hlndW "$build/early-exit" >headers || return 1
    local pattern
    for pattern in 'Type: +DYN' '\(FLAGS_1\) .*PIE' 'INTERP' '^ +GNU_RELRO ' '\(FLAGS\) +BIND_NOW'; do
        grep -qE "$pattern" headers || {
            echo "no line in the ELF headers matches: $pattern"
            return 1
        }
    done
}

runs_as_ever() {
    program=$build/early-exit run_program >out
    expect_status 0 $? && expect_bytes "$expected_output" out
}

check "it builds, and configure says why it is linked dynamically" builds_and_says_why
check "it is a dynamically linked PIE with full RELRO" is_a_hardened_dynamic_pie
check "it writes the six lines" runs_as_ever

finish
