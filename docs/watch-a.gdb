# Runs early-exit to its end under gdb and shows the counter at the two moments that matter: as
# each line is written, and after each step, where the early exit looks at it.
#   gdb -q -batch -x docs/watch-a.gdb build/dev/early-exit

# Few notes beside the lesson: none on threads or inferiors coming and going. gdb still says which
# threads library it uses, and how the process ended: "[Inferior 1 (process N) exited normally]".
set print inferior-events off
set print thread-events off
set startup-with-shell off

# Each dprintf prints a note, in gdb's own words beside the program's, and goes on by itself.
dprintf main.cpp:24,"writing the line for a = %d\n", a
dprintf main.cpp:29,"after a++, a = %d\n", a

run
