# Records one run of a program under gdb, a stop at each line of main as a debugger's `next` shows
# it: the line about to run, the value of each of main's locals, and all that the program has
# written so far. It writes the trace as JSON to the file TRACE_FILE names, for the page's step
# view. At a line that tests (an `if`, an `else if` or a loop's `while`), it also records what gdb
# finds the test to be just then: control does not always show it, as when both ways lead to the
# same next line.
#   TRACE_FILE=trace.json gdb -q -batch -nx -x web/traces/record-trace.py PROGRAM
import json
import os
import re
import shlex
import tempfile

import gdb

trace_file = os.environ["TRACE_FILE"]
test_line = re.compile(r"^\s*(?:\}\s*)?(?:else\s+)?(?:if|while)\s*\((.*)\)\s*[{;]?\s*$")
# A recording that goes round for ever ends here.
most_stops = 1000


def block_key(block):
    # gdb gives a new object for each look-up, and does not compare blocks: their extents do.
    return (block.start, block.end)


def blocks_at(pc):
    """The blocks of main that hold pc, from the innermost out."""
    block = gdb.block_for_pc(pc)
    while block is not None:
        yield block
        if block.function is not None:
            return
        block = block.superblock


def locals_of(main, source):
    """Every local of main, from all its blocks, as (symbol, its block's key), in the order they
    are declared. gdb does not give a symbol's column, so that of its name on its line stands in."""
    found = {}
    for pc in range(main.start, main.end):
        for block in blocks_at(pc):
            for symbol in block:
                # The locals that the compiler makes (a range-for's __range1, __begin1 and
                # __end1) are not the program's: their names are reserved to it.
                made_by_compiler = symbol.name.startswith("__")
                if symbol.is_variable and not symbol.is_argument and not made_by_compiler:
                    found.setdefault((symbol.name, symbol.line, block_key(block)), symbol)

    def declared_at(entry):
        (name, line, _), _ = entry
        column = re.search(rf"\b{re.escape(name)}\b", source[line - 1])
        return (line, column.start() if column else 0)

    return [(symbol, key[2]) for key, symbol in sorted(found.items(), key=declared_at)]


def is_shown(type):
    """Whether a value of the type is shown as gdb prints it, rather than by its type's name."""
    type = type.strip_typedefs()
    if type.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR,
                     gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_ENUM):
        return True
    if type.code == gdb.TYPE_CODE_ARRAY:
        return is_shown(type.target())
    if type.code == gdb.TYPE_CODE_STRUCT:
        if (type.name or "").startswith("std::__cxx11::basic_string<char,"):
            return True
        # A vector is shown by the C++ library's printer, which gdb loads with the library. One of
        # bool is not: its capacity counts the bits of whole words, whose size is the target's.
        if (type.name or "").startswith("std::vector<"):
            element = type.template_argument(0)
            return element.strip_typedefs().code != gdb.TYPE_CODE_BOOL and is_shown(element)
        return all(not field.is_base_class and is_shown(field.type) for field in type.fields())
    return False


def value_of(frame, symbol):
    """The local's value at the frame as gdb prints it, or its type's name where it is not shown."""
    if is_shown(symbol.type):
        return str(frame.read_var(symbol))
    return f"{symbol.type} (not shown)"


# An assignment in a test: an = (alone or compound, as +=) that is not part of ==, !=, <= or >=,
# or ++ or --.
assignment = re.compile(r"(?<![=!<>])=(?!=)|\+\+|--")


def test_on(text, local_names, readable):
    """What the test on the line of source text is about to find, or None where the line tests
    nothing, or tests a local that cannot be read yet (READABLE: the names of those that can), or
    cannot be answered without running the program's code: a test that assigns, or that calls a
    function (which gdb is told not to call), is answered by where control goes next."""
    match = test_line.match(text)
    if not match:
        return None
    condition = match.group(1)
    used = set(re.findall(r"[A-Za-z_]\w*", condition)) & local_names
    if not used <= readable or assignment.search(condition):
        return None
    try:
        return bool(gdb.parse_and_eval(condition))
    except gdb.error:
        return None


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set print inferior-events off")
gdb.execute("set print thread-events off")

# A signal that stops the program (a crash) ends the recording where it struck.
signals = []
gdb.events.stop.connect(
    lambda event: signals.append(event.stop_signal) if isinstance(event, gdb.SignalEvent) else None
)

with tempfile.TemporaryDirectory() as scratch:
    # Standard output goes to a file, which holds at each stop what a terminal would show by
    # then: a terminal's stdout is line buffered, so the program's is made so before it writes
    # anything (1 is glibc's _IOLBF).
    written = os.path.join(scratch, "stdout")
    gdb.execute("break main", to_string=True)
    gdb.execute(f"run > {shlex.quote(written)} < /dev/null", to_string=True)
    gdb.parse_and_eval("(int) setvbuf(*(void **) &stdout, (char *) 0, 1, 0)")
    # From here on, a test is read from memory, never answered by running the program's code.
    gdb.execute("set may-call-functions off")

    frame = gdb.selected_frame()
    with open(frame.find_sal().symtab.fullname(), encoding="utf-8") as stream:
        source = stream.read().splitlines()
    main = list(blocks_at(frame.pc()))[-1]
    local_symbols = locals_of(main, source)
    # Named while main's frame makes C++ the language, as gdb names them there.
    locals_declared = [
        {"name": symbol.name, "type": str(symbol.type), "line": symbol.line}
        for symbol, _ in local_symbols
    ]

    # Until its declaration has run, a local holds whatever the stack held before: it is not set
    # yet. It is set from the stop after one at its declaration, or from a stop in its block past
    # its line (a declaration without a value has no code to stop at), until control leaves its
    # block. From then on it shows what its memory holds.
    local_names = {symbol.name for symbol, _ in local_symbols}
    is_set = [False] * len(local_symbols)
    stops = []
    stopped = None
    while not signals and gdb.selected_inferior().pid and gdb.selected_frame().name() == "main":
        if len(stops) == most_stops:
            stopped = {"reason": "steps", "line": stops[-1]["line"]}
            break
        frame = gdb.selected_frame()
        line = frame.find_sal().line
        with open(written, encoding="utf-8") as stream:
            output = stream.read()
        enclosing = {block_key(block) for block in blocks_at(frame.pc())}
        in_scope = [block in enclosing for _, block in local_symbols]
        is_set = [
            seen and (now or symbol.line < line)
            for (symbol, _), now, seen in zip(local_symbols, is_set, in_scope)
        ]
        values = [
            value_of(frame, symbol) if now else None
            for (symbol, _), now in zip(local_symbols, is_set)
        ]
        # The test reads a name where the locals in scope of that name are all set.
        readable, not_yet = set(), set()
        for (symbol, _), seen, now in zip(local_symbols, in_scope, is_set):
            if seen:
                (readable if now else not_yet).add(symbol.name)
        stop = {"line": line, "values": values, "output": output}
        test = test_on(source[line - 1], local_names, readable - not_yet)
        if test is not None:
            stop["test"] = test
        stops.append(stop)
        is_set = [now or symbol.line == line for (symbol, _), now in zip(local_symbols, is_set)]
        gdb.execute("next", to_string=True)
    if signals:
        stopped = {"reason": "trap", "line": stops[-1]["line"]}

    # Out of main: the runtime flushes the streams and ends the process.
    if stopped is None and gdb.selected_inferior().pid:
        gdb.execute("continue", to_string=True)
    with open(written, encoding="utf-8") as stream:
        output = stream.read()
    if stopped is None:
        ending = {"exitStatus": int(gdb.parse_and_eval("$_exitcode"))}
    else:
        ending = {"stopped": stopped}
        gdb.execute("kill", to_string=True)

trace = {
    "locals": locals_declared,
    "stops": stops,
    "output": output,
    **ending,
}
with open(trace_file, "w", encoding="utf-8") as stream:
    json.dump(trace, stream, indent=1)
    stream.write("\n")
