# The README and the man page show the program's real output, so that neither can drift from it.
. "$(dirname "$0")/lib.sh"

source_dir=$(cd "$tests_dir/.." && pwd)
export source_dir

# shows_real_output FILE AWK-PROGRAM-THAT-PRINTS-THE-SHOWN-OUTPUT
shows_real_output() {
    run_program | tr -d '\r' >real || return 1
    awk "$2" "$source_dir/$1" >shown
    [ -s shown ] || {
        echo "found no output shown in $1"
        return 1
    }
    expect_bytes real shown
}

# The README's first text block; the man page's first no-fill block, in its OUTPUT section.
check "the README's block of output is the program's output" \
    shows_real_output README.md '/^```text$/ { p = 1; next } p && /^```$/ { exit } p'
check "the man page's OUTPUT section shows the program's output" \
    shows_real_output man/early-exit.1 '/^\.SH OUTPUT/ { s = 1 } s && /^\.nf/ { p = 1; next } p && /^\.fi/ { exit } p'

finish
