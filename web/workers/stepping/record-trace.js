// Records the trace of a program as gdb's `next` would step through main, from the debug
// information that Clang wrote into its module: the program runs with main calling out before
// each statement of the line table, and each call that starts a line other than the one stepped
// from is a stop, with main's locals read from memory where DWARF puts them and the output so
// far. Calls are stepped over, as `next` does, for only main's own code calls out.
import { Fault } from '../checks.js';
import { findFault } from '../faults/find-fault.js';
import { ProgramEnded, runProgram } from '../wasi.js';
import { evaluate, namesIn } from './condition.js';
import { readDebugInfo } from './dwarf.js';
import { hookPoints, instrument } from './instrument.js';
import { enumeratorInteger, typeName, valueText } from './values.js';
import { SECTION, functionBodies, importedFunctions, readSections } from './wasm-module.js';

// A line that tests: an if, an else if or a loop's while, with its condition.
const TEST_LINE = /^\s*(?:\}\s*)?(?:else\s+)?(?:if|while)\s*\((.*)\)\s*[{;]?\s*$/;
const HOOK = { module: 'early_exit_stepping', name: 'statement' };
// Each stop keeps all the output so far, so that the output a trace keeps is bounded, as the
// steps are: what goes past this ends the recording.
const MOST_OUTPUT = 64 * 1024;

// An error of the stepper's own, thrown through the program, which is then no crash of the
// program's.
class StepperFailed extends Error {
  constructor(cause) {
    super(cause.message, { cause });
  }
}

// The program's main and where its statements call out, with the module that calls out.
function prepare(bytes) {
  const sections = readSections(bytes);
  const debug = Object.fromEntries(
    sections
      .filter(({ name }) => name?.startsWith('.debug_'))
      .map(({ name, contents, end }) => [name, bytes.subarray(contents, end)]),
  );
  const { main, rows, enumerators } = readDebugInfo(debug);
  const codeSection = sections.find(({ id }) => id === SECTION.code);
  const bodies = functionBodies(bytes, codeSection);
  const body = bodies.findIndex(({ start }) => start - codeSection.contents === main.low);
  if (body < 0 || !main.frameBase)
    throw new Error("the debug information does not place main's code");
  // Where `break main` stops: past the prologue, at the row that says it ends there, as gdb
  // takes it.
  let breakRow = rows.findIndex((row) => row.prologueEnd && row.isStmt);
  if (breakRow < 0)
    breakRow = Math.max(
      0,
      rows.findIndex((row) => row.address > main.low),
    );
  const points = hookPoints(bytes, bodies[body], codeSection.contents, rows, breakRow);
  const program = instrument(bytes, sections, {
    main: importedFunctions(bytes, sections) + body,
    points,
    frameBase: main.frameBase,
    hook: HOOK,
  });
  // A stop's address is where its row's code starts, past any block, loop or end there.
  const addressOf = new Map(points.map(({ at, row }) => [row, at - codeSection.contents]));
  return { main, rows, enumerators, breakRow, addressOf, module: new WebAssembly.Module(program) };
}

// What stopped the program in WASM, its module's bytes, where the engine stopped it (ERROR) as it
// was recorded: the calls on the stack were those of the module with its calls out, which its
// line tables do not describe, so that the program runs again, as compiled, to stop again there.
// The same program, with no input, does the same; one that reads the clock may not, and its
// fault is then named without its line.
function trapOf(error, wasm) {
  try {
    runProgram(new WebAssembly.Module(wasm), {
      write: () => {},
      maxLines: Infinity,
      maxBytes: MOST_OUTPUT,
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
// (compile-options.js, `debug`), whose main is in SOURCE, its text: the stops of main, at most
// MAX_STOPS, then the output and the exit status, or how the recording stopped short. Without
// the source, no stop says what its test finds.
export function recordTrace(wasm, { source = null, maxStops = 1000 } = {}) {
  const { main, rows, enumerators, breakRow, addressOf, module } = prepare(new Uint8Array(wasm));
  const lines = source?.split('\n') ?? [];
  // In the order they are declared; a sort keeps the order of those on one line. The locals
  // that the compiler makes (a range-for's __range1, __begin1 and __end1) are not the program's:
  // their names are reserved to it.
  const locals = main.locals
    .filter(({ name }) => !name.startsWith('__'))
    .toSorted((a, b) => a.line - b.line);
  const localNames = new Set(locals.map(({ name }) => name));
  const isSet = locals.map(() => false);
  const stops = [];
  let output = '';
  let memory;
  let mainFrame = null;
  let fromLine = null;

  const placeOf = (local, frameBase) =>
    local.location?.frameOffset !== undefined
      ? frameBase + local.location.frameOffset
      : (local.location?.address ?? null);

  function stopAt(row, frameBase) {
    const { line } = rows[row];
    const address = addressOf.get(row);
    const bytes = new Uint8Array(memory().buffer);
    // A local is set once its declaration has run, from the stop after one at its declaration,
    // or from a stop in its block past its line (a declaration without a value has no code to
    // stop at), until control leaves its block. From then on it shows what its memory holds.
    const inBlock = locals.map(({ ranges }) =>
      ranges.some(([low, high]) => address >= low && address < high),
    );
    const visible = new Set();
    const unset = new Set();
    const values = locals.map((local, i) => {
      isSet[i] = inBlock[i] && (isSet[i] || line > local.line);
      if (!inBlock[i]) return null;
      visible.add(local.name);
      if (!isSet[i]) {
        unset.add(local.name);
        return null;
      }
      const place = placeOf(local, frameBase);
      return (
        (place !== null && valueText(local.type, bytes, place)) ||
        `${typeName(local.type)} (not shown)`
      );
    });
    const stop = { line, values, output };
    const test = TEST_LINE.exec(lines[line - 1] ?? '');
    const used = test ? namesIn(test[1]).filter((name) => localNames.has(name)) : [];
    if (test && used.every((name) => visible.has(name) && !unset.has(name))) {
      // A name is the innermost local of that name whose block holds the stop.
      const lookup = (name) => {
        const held = locals.filter((local, i) => local.name === name && inBlock[i]);
        const width = ({ ranges }) => ranges.reduce((sum, [low, high]) => sum + high - low, 0);
        const innermost = held.sort((a, b) => width(a) - width(b))[0];
        if (!innermost) {
          const enumerator = enumerators[name];
          return enumerator && { constant: enumeratorInteger(enumerator.type, enumerator.value) };
        }
        const place = placeOf(innermost, frameBase);
        return place === null ? undefined : { type: innermost.type, address: place };
      };
      const found = evaluate(test[1], lookup, () => bytes);
      if (found !== null) stop.test = found;
    }
    locals.forEach((local, i) => {
      if (local.line === line) isSet[i] = true;
    });
    return stop;
  }

  // Called by main before each statement. Only main's own frame counts (main called again, as
  // a program may, steps as a call); the row where `break main` stops always stops, as a
  // breakpoint does, and any other only where it starts another line than the stop before.
  function statement(row, frameBase) {
    try {
      mainFrame ??= frameBase;
      if (frameBase !== mainFrame) return;
      if (stops.length > 0 && rows[row].line === fromLine && row !== breakRow) return;
      if (stops.length === maxStops) throw new ProgramEnded(null, 'steps');
      fromLine = rows[row].line;
      stops.push(stopAt(row, frameBase >>> 0));
    } catch (error) {
      throw error instanceof ProgramEnded ? error : new StepperFailed(error);
    }
  }

  const decoder = new TextDecoder();
  let result;
  try {
    result = runProgram(module, {
      write: (fd, bytes) => {
        if (fd === 1) output += decoder.decode(bytes, { stream: true });
      },
      maxLines: Infinity,
      maxBytes: MOST_OUTPUT,
      extraImports: (memoryOf) => {
        memory = memoryOf;
        return { [HOOK.module]: { [HOOK.name]: statement } };
      },
    });
  } catch (error) {
    if (error instanceof StepperFailed) throw error.cause;
    if (error instanceof Fault) {
      result = { stoppedBy: 'fault', fault: error };
    } else if (error instanceof WebAssembly.RuntimeError || error instanceof RangeError) {
      result = { stoppedBy: 'fault', fault: trapOf(error, new Uint8Array(wasm)) };
    } else {
      throw error;
    }
  }

  const trace = {
    locals: locals.map(({ name, type, line }) => ({ name, type: typeName(type), line })),
    stops,
    output,
  };
  const reason = { fault: 'fault', steps: 'steps', bytes: 'output', lines: 'output' };
  if (result.stoppedBy) {
    trace.stopped = { reason: reason[result.stoppedBy], line: stops.at(-1)?.line ?? null };
    if (result.fault) {
      const { kind, words, line, column } = result.fault;
      trace.stopped.fault = { kind, words, line, column };
    }
  } else {
    trace.exitStatus = result.status;
  }
  return trace;
}
