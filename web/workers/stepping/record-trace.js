// Records the trace of a program as gdb's `step` would step through it, from the debug
// information that Clang wrote into its module: the program runs with each function of its own
// file calling out before each statement of the line table, before each call that may go to one
// of them, and as it returns. Each call out that starts a line other than the one its frame
// stepped from is a stop, with the locals of main and of each call it has made and not yet
// returned from read from memory where DWARF puts them, and the output so far. The library's
// code, and the program's own functions where the library calls them (as std::sort calls a
// comparison), are stepped over, as gdb steps over what it is told to skip.
import { Fault } from '../checks.js';
import { findFault } from '../faults/find-fault.js';
import { ProgramEnded, runProgram } from '../wasi.js';
import { evaluate, namesIn } from './condition.js';
import { TAG, readDebugInfo } from './dwarf.js';
import { hookPoints, instrument } from './instrument.js';
import { enumeratorInteger, strip, targetsOf, typeName, valueText } from './values.js';
import {
  SECTION,
  functionBodies,
  functionNames,
  importedFunctions,
  readSections,
  tableFunctions,
} from './wasm-module.js';

// A line that tests: an if, an else if or a loop's while, with its condition.
const TEST_LINE = /^\s*(?:\}\s*)?(?:else\s+)?(?:if|while)\s*\((.*)\)\s*[{;]?\s*$/;
const HOOKS = 'early_exit_stepping';
// Each stop keeps all the output so far, so that the output a trace keeps is bounded, as the
// steps are: what goes past this ends the recording.
const MOST_OUTPUT = 64 * 1024;
// How many more stops a program may come to past the last that a trace records, unrecorded.
const MOST_PAST_STEPS = 1_000_000;

// An error of the stepper's own, thrown through the program, which is then no crash of the
// program's.
class StepperFailed extends Error {
  constructor(cause) {
    super(cause.message, { cause });
  }
}

// The program's own functions, main first, and where they call out, with the module that calls
// out: rows holds the rows of all their line tables, one after the other, and each function the
// index of its first row and of the row where a breakpoint on it stops.
function prepare(bytes) {
  const sections = readSections(bytes);
  const debug = Object.fromEntries(
    sections
      .filter(({ name }) => name?.startsWith('.debug_'))
      .map(({ name, contents, end }) => [name, bytes.subarray(contents, end)]),
  );
  const { functions: found, globals, enumerators } = readDebugInfo(debug);
  const codeSection = sections.find(({ id }) => id === SECTION.code);
  const bodies = functionBodies(bytes, codeSection);
  const imported = importedFunctions(bytes, sections);
  const functions = [];
  const rows = [];
  const functionOfRow = [];
  for (const candidate of found) {
    const body = bodies.findIndex(({ start }) => start - codeSection.contents === candidate.low);
    if (body < 0 || !candidate.frameBase) {
      if (functions.length === 0)
        throw new Error("the debug information does not place main's code");
      continue;
    }
    // Where a breakpoint on the function stops: past the prologue, at the row that says it ends
    // there, as gdb takes it.
    const own = candidate.rows;
    let breakRow = own.findIndex((row) => row.prologueEnd && row.isStmt);
    if (breakRow < 0)
      breakRow = Math.max(
        0,
        own.findIndex((row) => row.address > candidate.low),
      );
    // In a method, Clang marks the prologue as ending at once, at the row of the line it is
    // declared on (column 0), ahead of the checks of its object and the stores of its
    // parameters: its body starts at the next statement.
    if (own[breakRow]?.prologueEnd && own[breakRow].column === 0) {
      const start = own.findIndex((row, i) => i > breakRow && row.isStmt && row.line !== 0);
      if (start >= 0) breakRow = start;
    }
    const first = rows.length;
    rows.push(...own);
    functionOfRow.push(...own.map(() => functions.length));
    functions.push({
      ...candidate,
      index: imported + body,
      body: bodies[body],
      first,
      breakRow: first + breakRow,
      points: hookPoints(bytes, bodies[body], codeSection.contents, own, breakRow, first),
      addressLocals: candidate.parameters.flatMap(({ location }) =>
        location?.wasmLocal === undefined ? [] : [location.wasmLocal],
      ),
    });
  }
  const program = instrument(bytes, sections, {
    functions,
    codeStart: codeSection.contents,
    module: HOOKS,
    allocators: allocatorsOf(bytes, sections),
  });
  // The function at each place of the table, by its name, as a function pointer shows it.
  const names = functionNames(bytes, sections);
  const table = tableFunctions(bytes, sections);
  const functionAt = (place) => names.get(table.get(place)) ?? null;
  // A stop's address is where its row's code starts, past any block, loop or end there.
  const addressOf = new Map(
    functions.flatMap(({ points }) =>
      points.map(({ at, row }) => [row, at - codeSection.contents]),
    ),
  );
  return {
    functions,
    functionAt,
    globals: globals.toSorted((a, b) => a.line - b.line),
    rows,
    functionOfRow,
    enumerators,
    addressOf,
    module: new WebAssembly.Module(program),
  };
}

// Whether TYPE is a reference, which is no place of its own that a pointer may point at.
const isReference = (type) => [TAG.reference, TAG.rvalueReference].includes(strip(type)?.tag);

// The number VALUE, of the WebAssembly type KIND, that a function returns as its TYPE, in words
// as a local of that type is; null for a type that is no number (a pointer).
function returnedText(type, value, kind) {
  const tag = strip(type)?.tag;
  if (tag !== TAG.base && tag !== TAG.enumeration) return null;
  const bytes = new Uint8Array(8);
  const view = new DataView(bytes.buffer);
  if (kind === 'i32') view.setInt32(0, value, true);
  else if (kind === 'i64') view.setBigInt64(0, value, true);
  else if (kind === 'f32') view.setFloat32(0, value, true);
  else view.setFloat64(0, value, true);
  return valueText(type, bytes, 0);
}

// What a program calls to allocate a block, or free it, as new, delete, malloc and free do, by
// its index in the module: 'allocates', 'frees' or 'frees, given its size'.
const ALLOCATORS = {
  'operator new(unsigned long)': 'allocates',
  'operator new[](unsigned long)': 'allocates',
  malloc: 'allocates',
  'operator delete(void*)': 'frees',
  'operator delete[](void*)': 'frees',
  free: 'frees',
  'operator delete(void*, unsigned long)': 'frees, given its size',
  'operator delete[](void*, unsigned long)': 'frees, given its size',
};
function allocatorsOf(bytes, sections) {
  const found = new Map();
  for (const [index, name] of functionNames(bytes, sections)) {
    if (Object.hasOwn(ALLOCATORS, name)) found.set(index, ALLOCATORS[name]);
  }
  return found;
}

// The line of the code at ADDRESS in FUNCTION, as a debugger gives a caller's frame the line of
// its call: that of the last row of its line table at or before it.
function lineAt(rows, { first, rows: own }, address) {
  let line = null;
  for (let i = first; i < first + own.length && rows[i].address <= address; i++) {
    if (rows[i].line !== 0) line = rows[i].line;
  }
  return line;
}

// What stopped the program in WASM, its module's bytes, where the engine stopped it (ERROR) as it
// was recorded: the calls on the stack were those of the module with its calls out, which its
// line tables do not describe, so that the program runs again, as compiled, to stop again there.
// The same program, with the same input, does the same; one that reads the clock may not, and its
// fault is then named without its line.
function trapOf(error, wasm, input) {
  try {
    runProgram(new WebAssembly.Module(wasm), {
      write: () => {},
      maxLines: Infinity,
      maxBytes: MOST_OUTPUT,
      input,
    });
  } catch (again) {
    if (again instanceof Fault) return again;
    if (again instanceof WebAssembly.RuntimeError || again instanceof RangeError) {
      return findFault(again, wasm);
    }
  }
  return findFault(error, null);
}

// Records the program in WASM, the bytes of a module compiled with Clang's debug information
// (compile-options.js, `debug`), whose main is in SOURCE, its text: its stops, at most MAX_STOPS,
// then the output and the exit status, or how the recording stopped short. Without
// the source, no stop says what its test finds. INPUT is what the program reads from its standard
// input.
export function recordTrace(wasm, { source = null, maxStops = 1000, input = '' } = {}) {
  const { functions, functionAt, globals, rows, functionOfRow, enumerators, addressOf, module } =
    prepare(new Uint8Array(wasm));
  const lines = source?.split('\n') ?? [];
  // Each function's parameters, then its locals, in the order they are declared; a sort keeps
  // the order of those on one line. The locals that the compiler makes (a range-for's __range1,
  // __begin1 and __end1) are not the program's: their names are reserved to it.
  const variablesOf = functions.map(({ parameters, locals }) => [
    ...parameters.map((parameter) => ({ ...parameter, argument: true })),
    ...locals.filter(({ name }) => !name.startsWith('__')).toSorted((a, b) => a.line - b.line),
  ]);
  const declared = (variables) =>
    variables.map(({ name, type, line, argument }) => ({
      name,
      type: typeName(type),
      line,
      ...(argument ? { argument } : {}),
    }));
  // The functions other than main that the stops have entered, by their place in the trace.
  const shownFunctions = [];
  const placeInTrace = new Map();
  const stops = [];
  let output = '';
  let memory;
  // The calls that have not returned, main's first: { ordinal, frameBase, fromLine, callAt,
  // isSet, declaredHere, fresh, skipped }; callAt is where the frame's call to the next is.
  const frames = [];
  let pendingCall = null;
  let pastSteps = 0;
  // What the last call to return since the stop before returned: { function, value }.
  let returned = null;

  // The places that the globals are, which a pointer may point at: none of them a reference.
  const globalPlaces = globals
    .filter(({ type }) => !isReference(type))
    .map(({ name, type, location }) => ({ name, type, address: location.address, owner: null }));

  // Where a variable of FRAME lives: from its frame base, at the address there, at an address in
  // memory, or at the address that a WebAssembly local held as the call began.
  const placeOf = (variable, frame) => {
    const location = variable.location ?? {};
    if (location.frameOffset !== undefined) {
      const at = frame.frameBase + location.frameOffset;
      if (!location.deref) return at;
      const view = new DataView(memory().buffer);
      return at + 4 <= view.byteLength ? view.getUint32(at, true) : null;
    }
    if (location.wasmLocal !== undefined) return frame.addresses?.get(location.wasmLocal) ?? null;
    return location.address ?? null;
  };

  // What FRAME, stopped at LINE with its code at ADDRESS, shows: the values of its parameters and
  // locals, and a lookup of a name for its line's test. A local is set once its declaration has
  // run: from its frame's next stop after one at its declaration (a call that the declaration
  // makes comes before that), or from a stop in its block past its line (a declaration without a
  // value has no code to stop at), until control leaves its block. From then on it shows what its
  // memory holds. A parameter is set from its call on.
  function frameAt(frame, line, address, innermost, bytes) {
    const variables = variablesOf[frame.ordinal];
    const inBlock = variables.map(
      ({ argument, ranges }) =>
        argument || ranges.some(([low, high]) => address >= low && address < high),
    );
    if (innermost) frame.isSet = frame.isSet.map((set, i) => set || frame.declaredHere[i]);
    const visible = new Set();
    const unset = new Set();
    // The set ones, where they are: what a pointer may point at.
    const places = [];
    const shown = variables.map((variable, i) => {
      frame.isSet[i] =
        variable.argument || (inBlock[i] && (frame.isSet[i] || line > variable.line));
      if (!inBlock[i]) return false;
      visible.add(variable.name);
      if (!frame.isSet[i]) {
        unset.add(variable.name);
        return false;
      }
      const place = placeOf(variable, frame);
      if (place !== null && !isReference(variable.type)) {
        const { name, type } = variable;
        places.push({ name, type, address: place, owner: functions[frame.ordinal].name });
      }
      return true;
    });
    // Their values, once TARGETS can name what the frames' variables are.
    const valuesWith = (targets) =>
      variables.map((variable, i) => {
        if (!shown[i]) return null;
        const place = placeOf(variable, frame);
        return (
          (place !== null && valueText(variable.type, bytes, place, targets)) ||
          `${typeName(variable.type)} (not shown)`
        );
      });
    if (innermost) frame.declaredHere = variables.map((variable) => variable.line === line);
    // A name is the innermost variable of that name whose block holds the stop.
    const lookup = (name) => {
      const held = variables.filter((variable, i) => variable.name === name && inBlock[i]);
      const width = ({ argument, ranges }) =>
        argument ? Infinity : ranges.reduce((sum, [low, high]) => sum + high - low, 0);
      const innermostOne = held.sort((a, b) => width(a) - width(b))[0];
      if (!innermostOne) {
        const enumerator = enumerators[name];
        return enumerator && { constant: enumeratorInteger(enumerator.type, enumerator.value) };
      }
      const place = placeOf(innermostOne, frame);
      return place === null ? undefined : { type: innermostOne.type, address: place };
    };
    const names = new Set(variables.map(({ name }) => name));
    return { valuesWith, places, lookup, names, visible, unset };
  }

  function stopAt(row) {
    const { line } = rows[row];
    const bytes = new Uint8Array(memory().buffer);
    let main;
    const calls = [];
    const shownFrames = frames.map((frame, depth) => {
      const innermost = depth === frames.length - 1;
      const frameLine = innermost ? line : frame.lineOfCall;
      const address = innermost ? addressOf.get(row) : frame.callAt;
      return frameAt(frame, frameLine, address, innermost, bytes);
    });
    const top = shownFrames.at(-1);
    // The innermost call's variables first, as a name in a test means the innermost one.
    const targets = targetsOf(
      [...shownFrames.toReversed().flatMap(({ places }) => places), ...globalPlaces],
      blocks,
      functionAt,
    );
    frames.forEach((frame, depth) => {
      const values = shownFrames[depth].valuesWith(targets);
      if (depth === 0) {
        main = values;
        return;
      }
      if (!placeInTrace.has(frame.ordinal)) {
        placeInTrace.set(frame.ordinal, shownFunctions.length);
        shownFunctions.push({
          name: functions[frame.ordinal].name,
          locals: declared(variablesOf[frame.ordinal]),
        });
      }
      calls.push({
        function: placeInTrace.get(frame.ordinal),
        from: frames[depth - 1].lineOfCall,
        values,
      });
    });
    const stop = { line, values: main, output };
    if (globals.length > 0) {
      stop.globals = globals.map(
        ({ type, location }) =>
          valueText(type, bytes, location.address, targets) ?? `${typeName(type)} (not shown)`,
      );
    }
    if (calls.length > 0) stop.calls = calls;
    const test = TEST_LINE.exec(lines[line - 1] ?? '');
    const used = test ? namesIn(test[1]).filter((name) => top.names.has(name)) : [];
    if (test && used.every((name) => top.visible.has(name) && !top.unset.has(name))) {
      const found = evaluate(test[1], top.lookup, () => bytes);
      if (found !== null) stop.test = found;
    }
    return stop;
  }

  // A frame entered at its first statement.
  const enter = (ordinal, frameBase, skipped) => {
    const count = variablesOf[ordinal].length;
    const frame = {
      ordinal,
      frameBase,
      fromLine: null,
      callAt: null,
      lineOfCall: null,
      isSet: new Array(count).fill(false),
      declaredHere: new Array(count).fill(false),
      fresh: true,
      skipped,
    };
    frames.push(frame);
    return frame;
  };

  // Called by the program's functions before each statement. A call from the program's own code
  // is a frame of its own, stopped at as it starts, as `step` stops in a function it enters; a
  // frame that goes on stops only where it starts another line than its stop before, or where
  // `break main` stops, as a breakpoint always does. A call from anywhere else (main's from the
  // runtime aside) is stepped over, with all that it calls.
  function statement(row, frameBase) {
    try {
      frameBase >>>= 0;
      const ordinal = functionOfRow[row];
      let frame = frames.at(-1);
      // A call through a table may have gone to the library's code, and the frame goes on; a
      // call to one of the program's functions is a frame of its own, even where the function
      // keeps nothing in its frame, and so has its caller's frame base.
      const sameFrame = frame?.ordinal === ordinal && frame.frameBase === frameBase;
      if (sameFrame && !(pendingCall !== null && pendingCall.direct)) {
        pendingCall = null;
      } else if (pendingCall !== null && frame) {
        const caller = frame;
        caller.callAt = pendingCall.at;
        caller.lineOfCall = lineAt(rows, functions[caller.ordinal], pendingCall.at);
        pendingCall = null;
        frame = enter(ordinal, frameBase, caller.skipped);
      } else {
        // A frame whose return went unseen ends where a frame below it goes on.
        const below = frames.findLastIndex(
          (other) => other.ordinal === ordinal && other.frameBase === frameBase,
        );
        if (below >= 0) {
          frames.length = below + 1;
          frame = frames[below];
        } else {
          frame = enter(ordinal, frameBase, frames.length > 0 || ordinal !== 0);
        }
      }
      if (addressesToCome.size > 0) {
        frame.addresses = new Map(addressesToCome);
        addressesToCome.clear();
      }
      if (frame.skipped) return;
      const fresh = frame.fresh;
      frame.fresh = false;
      if (!fresh && rows[row].line === frame.fromLine && row !== functions[0].breakRow) {
        return;
      }
      if (stops.length === maxStops) {
        // Past the steps it records, the program goes on a while, unrecorded, so that calls that
        // never end stop where they would, as a run of the program stops.
        if (++pastSteps > MOST_PAST_STEPS) throw new ProgramEnded(null, 'steps');
        return;
      }
      frame.fromLine = rows[row].line;
      const stop = stopAt(row);
      // The first stop of a call.
      if (fresh && frames.length > 1) stop.entered = true;
      if (returned) stop.returned = returned;
      returned = null;
      stops.push(stop);
    } catch (error) {
      throw error instanceof ProgramEnded ? error : new StepperFailed(error);
    }
  }

  // Called as a function starts, before its first statement, with a local that holds where a
  // parameter lives, for the frame that the statement makes.
  const addressesToCome = new Map();
  const local = (index, value) => addressesToCome.set(index, value >>> 0);

  // The blocks that the program's own code allocated, in order, numbered from 1, and freed: not
  // those of the library's code, nor of a call that the trace steps over.
  const blocks = [];
  const allocated = (size, address) => {
    if (frames.length > 0 && !frames.at(-1).skipped) {
      blocks.push({ number: blocks.length + 1, address: address >>> 0, size: size >>> 0 });
    }
  };
  const freed = (address) => {
    const block = blocks.findLast((b) => !b.freed && b.address === address >>> 0);
    if (block) block.freed = true;
  };

  // Called before a call that may go to one of the program's functions, with where it is, and
  // whether it is sure to.
  const call = (at, direct) => {
    pendingCall = { at, direct: direct === 1 };
  };

  // Called as a function of the program returns, with the number it returns, of KIND, if any: a
  // call that the trace shows says it at the next stop, as a debugger's `finish` does.
  const leave = (ordinal, value, kind) => {
    const frame = frames.at(-1);
    if (frame?.ordinal === ordinal) {
      frames.pop();
      if (!frame.skipped && frames.length > 0 && kind) {
        const text = returnedText(functions[ordinal].type, value, kind);
        returned = text === null ? null : { function: functions[ordinal].name, value: text };
      }
    }
    pendingCall = null;
  };
  const returnedHooks = Object.fromEntries(
    ['i32', 'i64', 'f32', 'f64'].map((kind) => [
      `returned_${kind}`,
      (ordinal, value) => leave(ordinal, value, kind),
    ]),
  );

  const decoder = new TextDecoder();
  let result;
  try {
    result = runProgram(module, {
      write: (fd, bytes) => {
        if (fd === 1 && pastSteps === 0) output += decoder.decode(bytes, { stream: true });
      },
      maxLines: Infinity,
      maxBytes: MOST_OUTPUT,
      input,
      extraImports: (memoryOf) => {
        memory = memoryOf;
        return { [HOOKS]: { statement, call, leave, local, allocated, freed, ...returnedHooks } };
      },
    });
  } catch (error) {
    if (error instanceof StepperFailed) throw error.cause;
    if (error instanceof Fault) {
      result = { stoppedBy: 'fault', fault: error };
    } else if (error instanceof WebAssembly.RuntimeError || error instanceof RangeError) {
      result = { stoppedBy: 'fault', fault: trapOf(error, new Uint8Array(wasm), input) };
    } else {
      throw error;
    }
  }

  const trace = {};
  if (globals.length > 0) trace.globals = declared(globals);
  trace.locals = declared(variablesOf[0]);
  if (shownFunctions.length > 0) trace.functions = shownFunctions;
  trace.stops = keepingCalls(stops);
  trace.output = output;
  const reason = { fault: 'fault', steps: 'steps', bytes: 'output', lines: 'output' };
  const line = stops.at(-1)?.line ?? null;
  if (pastSteps > 0 && !result.fault) {
    // Whatever it did once its steps were recorded, the trace ends with them.
    trace.stopped = { reason: 'steps', line };
  } else if (result.stoppedBy) {
    trace.stopped = { reason: reason[result.stoppedBy], line };
    if (result.fault) {
      const { kind, words, line: faultLine, column } = result.fault;
      trace.stopped.fault = { kind, words, line: faultLine, column };
      // It stopped after the last step that the trace records, not in it.
      if (pastSteps > 0) trace.stopped.pastSteps = true;
    }
  } else {
    trace.exitStatus = result.status;
  }
  return trace;
}

// STOPS as a trace keeps them: each keeping of the calls of the stop before those that are the
// same, from main's call in (`kept` counts them, and `calls` holds the rest), so that a deep
// recursion does not repeat its callers at every stop; and giving the globals' values only where
// one differs from the stop before's.
function keepingCalls(stops) {
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  return stops.map((full, i) => {
    const stop = { ...full };
    if (i > 0 && same(stop.globals, stops[i - 1].globals)) delete stop.globals;
    const before = stops[i - 1]?.calls ?? [];
    const now = stop.calls ?? [];
    let kept = 0;
    while (kept < Math.min(before.length, now.length) && same(before[kept], now[kept])) kept++;
    if (kept === 0) return stop;
    const { calls, ...rest } = stop;
    return now.length > kept ? { ...rest, kept, calls: calls.slice(kept) } : { ...rest, kept };
  });
}
