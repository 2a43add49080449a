# The title call never passes a control character of its text to the terminal, so that no title
# can smuggle in an escape sequence of its own.
. "$(dirname "$0")/lib.sh"
require script
probe=${TITLE_PROBE:?TITLE_PROBE must name the title probe}
export probe

all_controls=$(printf "$(printf '\\%03o' $(seq 1 31) 127)")
long_text=$(head -c 1000 /dev/zero | tr '\0' t)

sends_only() { # TEXT-TO-SET SEQUENCE-THE-TERMINAL-MUST-RECEIVE
    export text=$1
    in_terminal '$launcher "$probe" "$text"' >screen
    expect_status 0 $? || return 1
    printf '%s' "$2" >expected
    expect_bytes expected screen
}

check "escape sequences in the text are defused" \
    sends_only $'a\e]0;injected\a\e[2Jb\e\\c' $'\e]0;a]0;injected[2Jb\\c\a'
check "every C0 control and DEL is dropped" \
    sends_only "<$all_controls>" $'\e]0;<>\a'
check "a text longer than one write is sent whole" \
    sends_only "$long_text" $'\e]0;'"$long_text"$'\a'

finish
