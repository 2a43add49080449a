# Run in a real terminal, the program sets the terminal's title, which tmux shows as the pane's
# title, and the pane shows the six lines.
. "$(dirname "$0")/lib.sh"
require tmux

# A tmux server of each case's own, on a private socket named for the case's folder, that keeps a
# pane once its program ends; one server for all cases would have to be stopped between them, and
# a case could reach it while it was still stopping. The sockets sit in a short folder of their
# own, since a socket's path may not pass 107 bytes, and a deep build tree would.
echo 'set -g remain-on-exit on' >"$scratch/tmux.conf"
tmux_conf=$scratch/tmux.conf
sockets=$(mktemp -d /tmp/tmux.XXXXXX)
tmux_() { tmux -S "$sockets/${PWD##*/}" -f "$tmux_conf" "$@"; }
stop_servers() {
    local socket
    for socket in "$sockets"/*; do
        [ -S "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null
    done
    rm -rf "$scratch" "$sockets"
}
trap stop_servers EXIT

# run_in_pane COMMAND : runs COMMAND in a new 80x24 pane, waits at most 10 seconds for it to end
# and for tmux to have read all it wrote, and leaves its exit status in the file status.
run_in_pane() {
    tmux_ new-session -d -x 80 -y 24 -c "$PWD" "$1; echo \$? >status" || return 1
    local tries
    for tries in $(seq 100); do
        [ -s status ] && [ "$(tmux_ display -p '#{pane_dead}')" = 1 ] && return 0
        sleep 0.1
    done
    echo "the program was still running after 10 seconds"
    return 1
}

expect_pane_title() {
    local pane_title
    pane_title=$(tmux_ display -p '#{pane_title}')
    [ "$pane_title" = "$title" ] || {
        echo "pane title: expected '$title', got '$pane_title'"
        return 1
    }
}

expect_exit_0() {
    expect_status 0 "$(cat status)"
}

quoted_program=$(printf '%q ' $launcher "$program")

shows_lines_and_title() {
    run_in_pane "$quoted_program" || return 1
    # Every row, from the top of the history (tmux's note that the pane is dead, on the bottom
    # row, may have scrolled the first of them off the screen), without that note and the empty
    # rows above it: what is left is all that the program wrote.
    tmux_ capture-pane -p -S - >pane || return 1
    awk '!/^Pane is dead \(/ { rows[++n] = $0; if ($0 != "") last = n }
         END { for (i = 1; i <= last; i++) print rows[i] }' pane >screen
    expect_exit_0 && expect_bytes "$expected_lines" screen && expect_pane_title
}

sets_title_with_output_redirected() {
    run_in_pane "$quoted_program >out" || return 1
    expect_exit_0 && expect_bytes "$expected_output" out && expect_pane_title
}

check "in a tmux pane, the pane shows the six lines and takes the title" shows_lines_and_title
check "in a tmux pane with output to a file, the title is still set" \
    sets_title_with_output_redirected

finish
