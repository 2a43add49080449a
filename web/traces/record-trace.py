# Records one run of a program under gdb, a stop at each line as a debugger's `step` shows it, into
# the program's own functions and over the library's: the line about to run, the value of each
# of main's locals, the calls that main has made and not yet returned from, each with its
# parameters and locals, and all that the program has written so far. It writes the trace as JSON to the file TRACE_FILE names, for the page's step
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


def blocks_at_frame(frame):
    """The blocks of the frame's function that hold where it is, from the innermost out: for a
    caller, where its call is."""
    block = frame.block()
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
    if type.code == gdb.TYPE_CODE_PTR:
        return True
    if type.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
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


def is_reference(type):
    return type.strip_typedefs().code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)


def targets_of(places, blocks):
    """What a place in memory is, among PLACES ((name, owner, address, type): the locals and
    parameters that are set, with the function they belong to, and the globals, which belong to
    none): "a in main", an element "marks[1] in main", a member "point.x in main", "count, a
    global"; or, among BLOCKS ({number, address, size, freed}, those that the program allocated
    itself), an element of one by POINTEE, the type pointed at: "heap block 1[0]", "freed heap
    block 2[0]"; or None for anywhere else."""

    def target(address, pointee):
        for name, owner, start, type in places:
            if not start <= address < start + type.sizeof:
                continue
            label, at, inner = name, start, type.strip_typedefs()
            while at != address or inner.code == gdb.TYPE_CODE_ARRAY:
                if inner.code == gdb.TYPE_CODE_ARRAY:
                    element = inner.target()
                    index = (address - at) // element.sizeof
                    label += f"[{index}]"
                    at += index * element.sizeof
                    inner = element.strip_typedefs()
                elif inner.code == gdb.TYPE_CODE_STRUCT:
                    found = [
                        field for field in inner.fields()
                        if not field.is_base_class and hasattr(field, "bitpos")
                        and at + field.bitpos // 8 <= address
                        < at + field.bitpos // 8 + field.type.sizeof
                    ]
                    if not found:
                        return None
                    label += f".{found[0].name}"
                    at += found[0].bitpos // 8
                    inner = found[0].type.strip_typedefs()
                else:
                    return None
            return f"{label} in {owner}" if owner else f"{label}, a global"
        # A block on the heap, the live ones first, as one freed may have held the same place.
        holds = [b for b in blocks if b["address"] <= address < b["address"] + b["size"]]
        live = [b for b in holds if not b["freed"]]
        block = live[0] if live else (holds[-1] if holds else None)
        if block is None:
            return None
        size = pointee.sizeof if pointee.strip_typedefs().code != gdb.TYPE_CODE_VOID else 0
        index = f"[{(address - block['address']) // size}]" if size else ""
        return f"{'freed ' if block['freed'] else ''}heap block {block['number']}{index}"

    return target


# An address other than null, outside a string or a character: a native one, which changes with
# the program's path and environment, and is written as 0x… so that a trace records alike
# anywhere.
address_in_text = re.compile(r'("(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\')|0x(?!0\b)[0-9a-f]+')


def value_of(frame, symbol, targets):
    """The local's value at the frame as gdb prints it, or its type's name where it is not shown;
    for a pointer or a reference, with what TARGETS names it to point at, or "elsewhere"."""
    if not is_shown(symbol.type):
        return f"{symbol.type} (not shown)"
    return address_in_text.sub(
        lambda match: match.group(1) or "0x…", shown_value(frame, symbol, targets)
    )


def shown_value(frame, symbol, targets):
    value = frame.read_var(symbol)
    type = value.type.strip_typedefs()
    if type.code == gdb.TYPE_CODE_PTR:
        address = int(value)
        if address == 0:
            return str(value)
        # A pointer to a function is printed with the function's name, as gdb always prints it.
        if type.target().strip_typedefs().code == gdb.TYPE_CODE_FUNC:
            return str(value)
        target = targets(address, type.target())
        if type.target().strip_typedefs().code == gdb.TYPE_CODE_INT and type.target().sizeof == 1:
            return str(value) + (f" → {target}" if target else "")
        return f"{value} → {target or 'elsewhere'}"
    if is_reference(type):
        # As `info locals` lists one: the address it refers to, then the value there.
        referred = value.referenced_value()
        address = int(referred.address)
        target = targets(address, type.target())
        return f"@{hex(address)}: {referred} → {target or 'elsewhere'}"
    return str(value)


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
# A pointer is written as its address alone, as the tab writes it, not with a symbol's name.
gdb.execute("set print symbol off")
# `step` goes into the program's own functions, and over the library's, even where a library
# function calls one of the program's (as std::sort calls a comparison).
gdb.execute("skip -gfi /usr/include/*", to_string=True)
gdb.execute("skip -rfunction ^(std|__gnu_cxx)::", to_string=True)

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
    gdb.execute(f"run > {shlex.quote(written)} < {shlex.quote(os.environ.get('INPUT_FILE', '/dev/null'))}", to_string=True)
    gdb.parse_and_eval("(int) setvbuf(*(void **) &stdout, (char *) 0, 1, 0)")
    # From here on, a test is read from memory, never answered by running the program's code.
    gdb.execute("set may-call-functions off")

    frame = gdb.selected_frame()
    source_path = frame.find_sal().symtab.fullname()
    with open(source_path, encoding="utf-8") as stream:
        source = stream.read().splitlines()

    def is_own(frame):
        """Whether the frame runs a function of the program's own file."""
        function = frame.function()
        return function is not None and function.symtab.fullname() == source_path

    # Each of the program's functions is entered at its first instruction: a breakpoint there,
    # which never stops the program, numbers each call by the depth of its frame, for two calls
    # from one place, one after the other, have frames that gdb does not tell apart.
    calls_at_depth = {}
    call_count = [0]

    def depth_of(frame):
        depth = 0
        while frame is not None and frame.name() != "main":
            depth += 1
            frame = frame.older()
        return depth

    # What the last call to return since the stop before returned, where it is a number, as
    # `finish` prints it: a breakpoint at each call's return, which never stops, reads it.
    returned = []
    numbers = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_FLT,
               gdb.TYPE_CODE_ENUM)

    class Return(gdb.FinishBreakpoint):
        def stop(self):
            value = self.return_value
            returned.clear()
            if value is not None and value.type.strip_typedefs().code in numbers:
                returned.append({"function": self.function_name, "value": str(value)})
            return False

        def out_of_scope(self):
            pass

    # The blocks that the program's own code allocates, in order, numbered from 1, and frees: a
    # breakpoint on new and malloc stops where the program calls them, and the block is read
    # from what they return; one on delete and free, which never stops, marks the block freed.
    blocks = []
    sizes_to_come = []
    allocating_names = {"operator new(unsigned long)", "operator new[](unsigned long)", "malloc"}
    freeing_names = {"operator delete(void*)", "operator delete[](void*)", "free",
                     "operator delete(void*, unsigned long)",
                     "operator delete[](void*, unsigned long)"}

    def called_from_own():
        caller = gdb.newest_frame().older()
        return caller is not None and is_own(caller)

    class Allocating(gdb.Breakpoint):
        def stop(self):
            # new[] may go on into new, in a frame that takes its place: one block, not two.
            if sizes_to_come or not called_from_own():
                return False
            # The size, in x86-64's register for the first argument.
            sizes_to_come.append(int(gdb.parse_and_eval("$rdi")))
            return True

    class Freeing(gdb.Breakpoint):
        def stop(self):
            if called_from_own():
                address = int(gdb.parse_and_eval("$rdi"))
                for block in reversed(blocks):
                    if block["address"] == address and not block["freed"]:
                        block["freed"] = True
                        break
            return False

    for name in allocating_names:
        Allocating(f"'{name}'", internal=True)
    for name in freeing_names:
        Freeing(f"'{name}'", internal=True)

    class Entry(gdb.Breakpoint):
        def stop(self):
            call_count[0] += 1
            calls_at_depth[depth_of(gdb.newest_frame())] = call_count[0]
            return False

    # The program's globals, in the order they are declared: those that its own file defines.
    global_symbols = []
    for block in (frame.find_sal().symtab.global_block(), frame.find_sal().symtab.static_block()):
        for symbol in block:
            if symbol.symtab is None or symbol.symtab.fullname() != source_path:
                continue
            if symbol.is_function and symbol.name not in ("main", "main()"):
                Entry(f"*{int(symbol.value().address)}", internal=True)
            elif symbol.is_variable and not symbol.name.startswith("_"):
                global_symbols.append(symbol)
    global_symbols.sort(key=lambda symbol: symbol.line)
    globals_declared = [
        {"name": symbol.name, "type": str(symbol.type), "line": symbol.line}
        for symbol in global_symbols
    ]

    class Function:
        """One of the program's functions, with its parameters (other than `this`, a method's
        object) and its locals, in the order they are declared, and the index of its entry in
        the trace's functions (main has none)."""

        def __init__(self, frame, index):
            block = list(blocks_at_frame(frame))[-1]
            self.arguments = [
                symbol for symbol in block if symbol.is_argument and symbol.name != "this"
            ]
            self.locals = locals_of(block, source)
            self.names = {symbol.name for symbol in self.arguments} | {
                symbol.name for symbol, _ in self.locals
            }
            self.index = index

        def declared(self):
            return [
                {"name": symbol.name, "type": str(symbol.type), "line": symbol.line,
                 "argument": True}
                for symbol in self.arguments
            ] + [
                {"name": symbol.name, "type": str(symbol.type), "line": symbol.line}
                for symbol, _ in self.locals
            ]

    main_function = Function(frame, None)
    # Named while main's frame makes C++ the language, as gdb names them there.
    locals_declared = main_function.declared()
    functions = {}
    functions_declared = []

    def function_of(frame):
        key = frame.function().name
        if key not in functions:
            functions[key] = Function(frame, len(functions_declared))
            functions_declared.append({"name": frame.name(), "locals": functions[key].declared()})
        return functions[key]

    # Until its declaration has run, a local holds whatever the stack held before: it is not set
    # yet. It is set from its frame's next stop after one at its declaration (a call that the
    # declaration makes comes before that), or from a stop in its block past its line (a
    # declaration without a value has no code to stop at), until control leaves its block. From
    # then on it shows what its memory holds. A parameter is set from its call on. Each frame
    # keeps what it has seen of its locals, from its call to its return.
    seen_by_frame = {}

    def frame_values(frame, function, key, line, innermost):
        """The values of the frame's parameters and locals, and the names that its line's test
        may read: those of its locals in scope that are set."""
        enclosing = {block_key(block) for block in blocks_at_frame(frame)}
        in_scope = [block in enclosing for _, block in function.locals]
        count = len(function.locals)
        was_set, declared = seen_by_frame.get(key, ([False] * count, [False] * count))
        if innermost:
            was_set = [now or just for now, just in zip(was_set, declared)]
        is_set = [
            seen and (now or symbol.line < line)
            for (symbol, _), now, seen in zip(function.locals, was_set, in_scope)
        ]
        # Their values, once the targets of every frame's pointers can be named.
        shown = function.arguments + [
            symbol for (symbol, _), now in zip(function.locals, is_set) if now
        ]
        places = [
            (symbol.name, frame.name(), int(frame.read_var(symbol).address), symbol.type)
            for symbol in shown
            if not is_reference(symbol.type)
        ]

        def values(targets):
            return [value_of(frame, symbol, targets) for symbol in function.arguments] + [
                value_of(frame, symbol, targets) if now else None
                for (symbol, _), now in zip(function.locals, is_set)
            ]

        readable = {symbol.name for symbol in function.arguments}
        not_yet = set()
        for (symbol, _), seen, now in zip(function.locals, in_scope, is_set):
            if seen:
                (readable if now else not_yet).add(symbol.name)
        if innermost:
            declared = [symbol.line == line for symbol, _ in function.locals]
        seen_by_frame[key] = (is_set, declared)
        return values, places, readable - not_yet

    stops = []
    stopped = None
    keys_before = []
    while not signals and gdb.selected_inferior().pid and is_own(gdb.newest_frame()):
        if len(stops) == most_stops:
            stopped = {"reason": "steps", "line": stops[-1]["line"]}
            break
        # The program's frames, from main in, each with what tells its call from any other.
        frames = []
        frame = gdb.newest_frame()
        while frame is not None:
            if is_own(frame):
                frames.insert(0, frame)
            if frame.name() == "main":
                break
            frame = frame.older()
        keys = [
            (depth_of(frame), calls_at_depth.get(depth_of(frame)), frame.function().name)
            for frame in frames
        ]
        for key in [key for key in seen_by_frame if key not in keys]:
            del seen_by_frame[key]
        line = frames[-1].find_sal().line
        with open(written, encoding="utf-8") as stream:
            output = stream.read()
        calls = []
        shown_frames = []
        for depth, (frame, key) in enumerate(zip(frames, keys)):
            innermost = depth == len(frames) - 1
            function = main_function if depth == 0 else function_of(frame)
            frame_line = frame.find_sal().line
            shown_frames.append(frame_values(frame, function, key, frame_line, innermost))
        # The innermost call's variables first, as a name means the innermost one.
        global_places = [
            (symbol.name, None, int(symbol.value().address), symbol.type)
            for symbol in global_symbols
            if not is_reference(symbol.type)
        ]
        targets = targets_of(
            [place for _, places, _ in reversed(shown_frames) for place in places] + global_places,
            blocks,
        )
        for depth, (frame, (values, _, readable)) in enumerate(zip(frames, shown_frames)):
            if depth == 0:
                main_values = values(targets)
            else:
                calls.append(
                    {"function": function_of(frame).index,
                     "from": frames[depth - 1].find_sal().line, "values": values(targets)}
                )
        stop = {"line": line, "values": main_values, "output": output}
        if global_symbols:
            stop["globals"] = [value_of(frames[0], symbol, targets) for symbol in global_symbols]
        if calls:
            stop["calls"] = calls
            # The first stop of a call, which the stop before was not in.
            if keys[-1] not in keys_before:
                stop["entered"] = True
                Return(frames[-1], internal=True).function_name = frames[-1].name()
        if returned:
            stop["returned"] = returned.pop()
        keys_before = keys
        gdb.execute("frame 0", to_string=True)
        test = test_on(source[line - 1], function.names, readable)
        if test is not None:
            stop["test"] = test
        stops.append(stop)
        gdb.execute("step", to_string=True)
        # Code of the program's other files (the title's stand-in) is stepped over, as the
        # library is: out of it, and on to the next line.
        while gdb.selected_inferior().pid and not signals and not is_own(gdb.newest_frame()):
            caller = gdb.newest_frame().older()
            while caller is not None and not is_own(caller):
                caller = caller.older()
            if caller is None:
                break
            allocating = sizes_to_come and gdb.newest_frame().name() in allocating_names
            gdb.execute("finish", to_string=True)
            if allocating:
                # What new or malloc returned, which the library's code, without its types,
                # leaves in x86-64's register for it: the block's address.
                address = int(gdb.parse_and_eval("$rax"))
                blocks.append({"number": len(blocks) + 1, "address": address,
                               "size": sizes_to_come.pop(), "freed": False})
            # Back at its caller: in the middle of the caller's line, or where a line starts, but
            # one of the line stepped from, which `step` would not stop at either.
            frame = gdb.newest_frame()
            at_start = frame.find_sal().pc == frame.pc()
            if is_own(frame) and not (at_start and frame.find_sal().line != stops[-1]["line"]):
                gdb.execute("step", to_string=True)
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

# A stop keeps, of the calls of the stop before, those that are the same, from main's call in:
# "kept" counts them, and "calls" holds the rest.
all_calls = [stop.get("calls", []) for stop in stops]
for before, now, stop in zip(all_calls, all_calls[1:], stops[1:]):
    kept = 0
    while kept < min(len(before), len(now)) and before[kept] == now[kept]:
        kept += 1
    if kept:
        stop["kept"] = kept
        if now[kept:]:
            stop["calls"] = now[kept:]
        else:
            del stop["calls"]

# A stop gives the globals' values only where one differs from the stop before's.
for before, stop in reversed(list(zip(stops, stops[1:]))):
    if "globals" in stop and stop["globals"] == before["globals"]:
        del stop["globals"]

trace = {
    **({"globals": globals_declared} if globals_declared else {}),
    "locals": locals_declared,
    **({"functions": functions_declared} if functions_declared else {}),
    "stops": stops,
    "output": output,
    **ending,
}
with open(trace_file, "w", encoding="utf-8") as stream:
    json.dump(trace, stream, indent=1)
    stream.write("\n")
