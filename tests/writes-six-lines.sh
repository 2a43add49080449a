# Standard output holds exactly the six lines, 10 to 15, whatever it is connected to, and the
# program exits with status 0.
. "$(dirname "$0")/lib.sh"
require script

writes_six_lines() { # HOW-STDOUT-IS-CONNECTED
    case $1 in
    file) run_program >out 2>err ;;
    pipe) run_program 2>err | cat >out ;;
    # Run from a terminal, the title goes to the terminal and never into the redirected output.
    "file, run from a terminal") in_terminal 'run_program >out 2>err' >screen ;;
    esac
    expect_status 0 $? && expect_bytes "$expected_output" out && expect_empty err
}

for stdout in file pipe "file, run from a terminal"; do
    check "output to a $stdout is exactly the six lines" writes_six_lines "$stdout"
done

finish
