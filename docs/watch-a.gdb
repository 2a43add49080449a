# Runs early-exit to its end under gdb and shows the counter at the two moments that matter: as
# each line is written, and after each step, where the early exit looks at it.
#   gdb -q -batch -x docs/watch-a.gdb build/dev/early-exit

# Only what the lesson is about: no notes on the process starting and ending.
set print inferior-events off
set print thread-events off
set startup-with-shell off

# Each dprintf prints a note, in gdb's own words beside the program's, and goes on by itself.
dprintf main.cpp:24,"writing the line for a = %d\n", a
dprintf main.cpp:29,"after a++, a = %d\n", a

run
