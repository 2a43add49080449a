# Arguments and standard input change nothing: the same six lines and status 0, and the program
# never waits for input.
. "$(dirname "$0")/lib.sh"

# Long, yet within the 32,767 characters that a whole Windows command line may hold.
long_argument=$(head -c 32000 /dev/zero | tr '\0' x)
export long_argument

gives_the_same_output() { # SNIPPET-THAT-RUNS-THE-PROGRAM
    eval "$1" >out 2>err
    expect_status 0 $? && expect_bytes "$expected_output" out && expect_empty err
}

check_each gives_the_same_output <<'CASES'
several arguments                 | run_program one two three
an empty argument                 | run_program ''
a very long argument              | run_program "$long_argument"
arguments that look like options  | run_program --help -v /?
data on standard input            | run_program <<<$'20\nq'
standard input open but silent    | run_program < <(sleep 30)
standard input closed             | run_program <&-
standard input from /dev/null     | run_program </dev/null
CASES

finish
