# On Windows, the console the program ran in reads back, through the console's own call, the
# title the program set.
. "$(dirname "$0")/lib.sh"
require script
helper=${CONSOLE_TITLE_CHECK:?CONSOLE_TITLE_CHECK must name the console title check}
export helper

reads_back_the_title() {
    in_terminal '$launcher "$helper" "$windows_program" >out 2>read-back' >screen
    expect_status 0 $? || return 1
    echo "$title" >expected-title
    expect_bytes expected-title read-back && expect_bytes "$expected_output" out
}

check "the console's title reads back as the program set it" reads_back_the_title

finish
