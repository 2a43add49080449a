# Records one run of early-exit under gdb, a stop at each line as a debugger's `next` shows it: the
# line about to run, the value of a, and all that the program has written so far. It writes the
# trace as JSON to the file TRACE_FILE names, for the page's step view. At a line that tests (an
# `if` or a loop's `while`), it also records what gdb finds the test to be just then: control does
# not always show it, as when both ways lead to the same next line.
#   TRACE_FILE=trace.json gdb -q -batch -x web/traces/record-trace.py PROGRAM
import json
import os
import re
import shlex
import tempfile

import gdb

trace_file = os.environ["TRACE_FILE"]
test_line = re.compile(r"^\s*(?:\}\s*)?(?:if|while)\s*\((.*)\)\s*[{;]?\s*$")


def test_on(frame, a_is_set):
    """What the test on the frame's line is about to find, or None where the line tests nothing."""
    sal = frame.find_sal()
    with open(sal.symtab.fullname(), encoding="utf-8") as source:
        text = source.read().splitlines()[sal.line - 1]
    match = test_line.match(text)
    if not match or not a_is_set:
        return None
    return bool(gdb.parse_and_eval(match.group(1)))


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set print inferior-events off")
gdb.execute("set print thread-events off")

with tempfile.TemporaryDirectory() as scratch:
    # Standard output goes to a file, which holds at each stop what a terminal would show by
    # then: the program flushes each line as it writes it.
    written = os.path.join(scratch, "stdout")
    gdb.execute("break main", to_string=True)
    gdb.execute(f"run > {shlex.quote(written)} < /dev/null", to_string=True)

    # Until its declaration has run, a holds whatever the stack held before: it is not set yet.
    counter = gdb.lookup_symbol("a")[0]
    a_is_set = False
    stops = []
    while gdb.selected_inferior().pid and gdb.selected_frame().name() == "main":
        frame = gdb.selected_frame()
        line = frame.find_sal().line
        with open(written, encoding="utf-8") as stream:
            output = stream.read()
        a = int(frame.read_var(counter)) if a_is_set else None
        stop = {"line": line, "a": a, "output": output}
        test = test_on(frame, a_is_set)
        if test is not None:
            stop["test"] = test
        stops.append(stop)
        if line == counter.line:
            a_is_set = True
        gdb.execute("next", to_string=True)

    # Out of main: the runtime flushes the streams and ends the process.
    if gdb.selected_inferior().pid:
        gdb.execute("continue", to_string=True)
    exit_status = int(gdb.parse_and_eval("$_exitcode"))
    with open(written, encoding="utf-8") as stream:
        output = stream.read()

trace = {"stops": stops, "output": output, "exitStatus": exit_status}
with open(trace_file, "w", encoding="utf-8") as stream:
    json.dump(trace, stream, indent=1)
    stream.write("\n")
