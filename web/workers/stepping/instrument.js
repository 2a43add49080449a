// Makes a copy of a program whose own functions call out to the stepper: before each statement
// that the line table starts in them, given the row's index and the function's frame base, from
// which the stepper reads its locals; before each call that may go to one of them, given where
// the call is; as each returns, given which it is and the number it returns, if any; and as each
// starts, given the locals that hold where its parameters live; and about each block of memory
// that they allocate or free. These imports (HOOKS) come after the program's own, so every
// function defined in the module moves up as many indices: each call, ref.func, element segment,
// export, the start function and the name section follow it. The debug sections, which count offsets in the
// old code, are left out.
import {
  Reader,
  SECTION,
  definedFunctionTypes,
  functionBodies,
  importedFunctions,
  instructionsStart,
  localsOf,
  readInstruction,
  sleb,
  uleb,
} from './wasm-module.js';

const STRUCTURE = new Set([0x02, 0x03, 0x05, 0x0b]); // block, loop, else, end

// Where each of ROWS (a function's rows of the line table, FIRST the index of the first of them)
// is to call out, from BREAK_ROW (the row where a breakpoint on the function stops) on:
// { at, row }, `at` a file offset in the function's body and `row` counted from FIRST. A row that starts
// at a block's or a loop's start, an else or an end, calls out after them, at its first
// instruction that does something: a loop's branch back then comes to it, as does a branch out
// of a block to the code after it; a row that holds nothing else is no statement.
export function hookPoints(bytes, body, codeStart, rows, breakRow, first = 0) {
  const reader = new Reader(bytes, instructionsStart(bytes, body));
  const instructions = [];
  while (reader.at < body.end) instructions.push(readInstruction(reader));
  const indexAt = new Map(instructions.map(({ at }, index) => [at, index]));

  const statements = rows
    .map((row, index) => ({ row, index }))
    .filter(({ row }) => row.isStmt && row.line !== 0);
  const points = [];
  statements.forEach(({ row, index }, i) => {
    let k = indexAt.get(codeStart + row.address);
    if (index < breakRow || k === undefined) return;
    while (k < instructions.length - 1 && STRUCTURE.has(instructions[k].op)) k++;
    const next = statements[i + 1];
    const at = instructions[k].at;
    if (next && at >= codeStart + next.row.address) return;
    points.push({ at, row: first + index });
  });
  return points;
}

// A growing buffer of bytes.
class Writer {
  constructor(size) {
    this.bytes = new Uint8Array(size);
    this.length = 0;
  }

  push(bytes) {
    if (this.length + bytes.length > this.bytes.length) {
      const grown = new Uint8Array(Math.max(2 * this.bytes.length, this.length + bytes.length));
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    this.bytes.set(bytes, this.length);
    this.length += bytes.length;
  }

  result() {
    return this.bytes.subarray(0, this.length);
  }
}

// Copies the instructions of BYTES from START to END into OUT, each function index moved by
// MOVE, and INSERTS (file offset → bytes) put in before the instruction at their offset.
function copyCode(bytes, start, end, out, move, inserts = new Map()) {
  const reader = new Reader(bytes, start);
  let copied = start;
  while (reader.at < end) {
    const insert = inserts.get(reader.at);
    if (insert) {
      out.push(bytes.subarray(copied, reader.at));
      out.push(insert);
      copied = reader.at;
    }
    const { index } = readInstruction(reader);
    if (index >= 0) {
      const immediate = new Reader(bytes, index);
      const moved = move(immediate.uleb());
      out.push(bytes.subarray(copied, index));
      // A padded index keeps its width, so that the body keeps its size where it can.
      out.push(uleb(moved, immediate.at - index));
      copied = immediate.at;
    }
  }
  out.push(bytes.subarray(copied, end));
}

// Where a constant expression that starts at AT ends, after its `end`.
function expressionEnd(bytes, at) {
  const reader = new Reader(bytes, at);
  while (readInstruction(reader).op !== 0x0b);
  return reader.at;
}

// Writes a section of ID whose contents are PARTS, one after the other.
function pushSection(out, id, ...parts) {
  out.push([id, ...uleb(parts.reduce((size, part) => size + part.length, 0))]);
  for (const part of parts) out.push(part);
}

const name = (text) => {
  const encoded = new TextEncoder().encode(text);
  return [...uleb(encoded.length), ...encoded];
};

// A copy of a vector of entries, each rewritten by ENTRY(reader, out), or copied as they are
// where it reads nothing, and ADDED, the bytes of ADDED_COUNT entries more, after them.
function rewriteVector(bytes, start, end, entry, added = [], addedCount = 0) {
  const reader = new Reader(bytes, start);
  const out = new Writer(end - start + 64);
  const count = reader.uleb();
  out.push(uleb(count + addedCount));
  for (let i = 0; i < count; i++) entry(reader, out);
  out.push(bytes.subarray(reader.at, end));
  out.push(added);
  return out.result();
}

// Copies what the reader is at up to where READ leaves it.
const copyAlong = (reader, out, read) => {
  const start = reader.at;
  read();
  out.push(reader.bytes.subarray(start, reader.at));
};

const CALL = 0x10;
const CALL_INDIRECT = 0x11;
const RETURN = 0x0f;

// The calls out that the program's own function in BODY makes, besides its statements' (POINTS,
// each given FRAME, the code that reads its frame base): before each call to one of its own
// functions (OWN, their indices in the module) or through a table, which may be one, given the
// call's offset in the code section (from CODE_START); and before each return and its body's
// end, given ORDINAL, which of them it is. Each goes in at its instruction's file offset.
function callsOut(
  bytes,
  body,
  codeStart,
  { points, frame, ordinal, result, addressLocals, scratch },
  { own, allocators, hooks },
  inserts,
) {
  const add = (at, code, first = false) =>
    inserts.set(
      at,
      first ? [...code, ...(inserts.get(at) ?? [])] : [...(inserts.get(at) ?? []), ...code],
    );
  // The locals that hold where a parameter lives, given at the first statement, before it.
  for (const local of addressLocals) {
    if (points.length > 0) {
      add(points[0].at, [0x41, ...sleb(local), 0x20, ...uleb(local), CALL, ...uleb(hooks.local)]);
    }
  }
  for (const { at, row } of points)
    add(at, [0x41, ...sleb(row), ...frame, CALL, ...uleb(hooks.statement)]);
  const reader = new Reader(bytes, instructionsStart(bytes, body));
  while (reader.at < body.end) {
    const { at, op, index } = readInstruction(reader);
    const callee = op === CALL ? new Reader(bytes, index).uleb() : null;
    const callsOwn = op === CALL && own.has(callee);
    // A block that the program allocates, or frees, itself: its size and where it is, kept in
    // the two locals of SCRATCH; a delete that is given the size takes it first.
    const allocator = allocators.get(callee);
    if (allocator && scratch !== null) {
      const [first, second] = [uleb(scratch), uleb(scratch + 1)];
      if (allocator === 'allocates') {
        add(at, [0x22, ...first]);
        const after = [0x22, ...second, 0x20, ...first, 0x20, ...second];
        add(reader.at, [...after, CALL, ...uleb(hooks.allocated)], true);
      } else {
        const sized = allocator === 'frees, given its size' ? [0x21, ...second] : [];
        const size = sized.length ? [0x20, ...second] : [];
        add(at, [...sized, 0x22, ...first, ...size, 0x20, ...first, CALL, ...uleb(hooks.freed)]);
      }
    }
    if (callsOwn || op === CALL_INDIRECT) {
      add(at, [0x41, ...sleb(at - codeStart), 0x41, callsOwn ? 1 : 0, CALL, ...uleb(hooks.call)]);
    }
    if (op === RETURN || reader.at === body.end) {
      // A value it returns is kept in a local of its own, and given too.
      const leave = result
        ? [0x22, ...uleb(result.local), 0x41, ...sleb(ordinal), 0x20, ...uleb(result.local)]
        : [0x41, ...sleb(ordinal)];
      add(at, [...leave, CALL, ...uleb(hooks[result ? RETURNED[result.type] : 'leave'])]);
    }
  }
}

// The value types of WebAssembly's numbers.
const [I32, I64, F32, F64] = [0x7f, 0x7e, 0x7d, 0x7c];

// The imports that the program calls out to, in their order after its own, each with its
// parameters; none returns anything.
const HOOKS = [
  ['statement', [I32, I32]],
  ['call', [I32, I32]],
  ['leave', [I32]],
  ['returned_i32', [I32, I32]],
  ['returned_i64', [I32, I64]],
  ['returned_f32', [I32, F32]],
  ['returned_f64', [I32, F64]],
  ['local', [I32, I32]],
  ['allocated', [I32, I32]],
  ['freed', [I32]],
];

// The hook that takes what a function returns, by the number's value type.
const RETURNED = {
  [I32]: 'returned_i32',
  [I64]: 'returned_i64',
  [F32]: 'returned_f32',
  [F64]: 'returned_f64',
};

// The module in BYTES (its SECTIONS read) with each of FUNCTIONS ({ index, body, points,
// frameBase, addressLocals }: its index in the module, its body, where its statements call out,
// where its frame base is, { local } or { global }, and the locals that hold where a parameter
// lives) calling out to the imports of MODULE: `statement`
// (i32 row, i32 frame base), `call` (i32 offset, i32 whether to one of them for sure), and as a
// function returns, `leave` (i32 ordinal, the function's place in FUNCTIONS) or, for one that
// returns a number, `returned_i32` (and _i64, _f32, _f64) (i32 ordinal, the number); and
// `local` (i32 index, i32 value) for each of a function's ADDRESS_LOCALS; and about each block
// that they allocate or free through ALLOCATORS, `allocated` (i32 size, i32 address) and
// `freed` (i32 address).
export function instrument(bytes, sections, { functions, codeStart, module, allocators }) {
  const imported = importedFunctions(bytes, sections);
  const move = (index) => (index >= imported ? index + HOOKS.length : index);
  const typeSection = sections.find(({ id }) => id === SECTION.type);
  const types = new Reader(bytes, typeSection.contents).uleb();
  // The hooks' types, each once, after the module's own.
  const signatures = [...new Set(HOOKS.map(([, params]) => params.join()))];
  const newTypes = signatures.flatMap((params) => {
    const values = params.split(',').map(Number);
    return [0x60, values.length, ...values, 0];
  });
  const hookImports = HOOKS.map(([hook, params]) => [
    ...name(module),
    ...name(hook),
    0x00,
    ...uleb(types + signatures.indexOf(params.join())),
  ]);
  const hooks = Object.fromEntries(HOOKS.map(([hook], i) => [hook, imported + i]));
  const own = new Set(functions.map(({ index }) => index));
  const definedTypes = definedFunctionTypes(bytes, sections);
  const inserts = new Map();
  // The bodies that keep the value they return in a local added after their own.
  const addedLocals = new Map();
  functions.forEach(({ index, body, points, frameBase, addressLocals = [] }, ordinal) => {
    const frame =
      'local' in frameBase ? [0x20, ...uleb(frameBase.local)] : [0x23, ...uleb(frameBase.global)];
    const { params, results } = definedTypes[index - imported];
    // The locals added after the body's own: one for the number it returns, two for a block.
    const added = [];
    const next = () => params.length + localsOf(bytes, body).count + added.length;
    let result = null;
    if (results.length === 1 && RETURNED[results[0]]) {
      result = { type: results[0], local: next() };
      added.push(results[0]);
    }
    const scratch = next();
    added.push(I32, I32);
    addedLocals.set(body.start, added);
    const calls = { points, frame, ordinal, result, addressLocals, scratch };
    callsOut(bytes, body, codeStart, calls, { own, allocators, hooks }, inserts);
  });

  const out = new Writer(bytes.length + 1024);
  out.push(bytes.subarray(0, 8));
  let hasImports = sections.some(({ id }) => id === SECTION.import);
  for (const { id, name: sectionName, start, contents, end } of sections) {
    const whole = bytes.subarray(start, end);
    if (!hasImports && id > SECTION.import) {
      pushSection(out, SECTION.import, [hookImports.length, ...hookImports.flat()]);
      hasImports = true;
    }
    switch (id) {
      case SECTION.custom:
        if (sectionName === 'name')
          pushSection(out, id, name('name'), names(bytes, contents, end, move));
        else if (!sectionName.startsWith('.debug')) out.push(whole);
        break;
      case SECTION.type:
        pushSection(
          out,
          id,
          rewriteVector(bytes, contents, end, () => {}, newTypes, signatures.length),
        );
        break;
      case SECTION.import:
        pushSection(
          out,
          id,
          rewriteVector(bytes, contents, end, () => {}, hookImports.flat(), hookImports.length),
        );
        break;
      case SECTION.global:
        pushSection(
          out,
          id,
          rewriteVector(bytes, contents, end, (reader, copy) => {
            copyAlong(reader, copy, () => (reader.at += 2));
            const last = expressionEnd(bytes, reader.at);
            copyCode(bytes, reader.at, last, copy, move);
            reader.at = last;
          }),
        );
        break;
      case SECTION.export:
        pushSection(
          out,
          id,
          rewriteVector(bytes, contents, end, (reader, copy) => {
            copyAlong(reader, copy, () => reader.name());
            const kind = reader.u8();
            copy.push([kind, ...uleb(kind === 0 ? move(reader.uleb()) : reader.uleb())]);
          }),
        );
        break;
      case SECTION.start:
        pushSection(out, id, uleb(move(new Reader(bytes, contents).uleb())));
        break;
      case SECTION.element:
        pushSection(
          out,
          id,
          rewriteVector(bytes, contents, end, (r, copy) => elements(r, copy, move)),
        );
        break;
      case SECTION.code:
        pushSection(out, id, code(bytes, { contents, end }, move, inserts, addedLocals));
        break;
      default:
        out.push(whole);
    }
  }
  return out.result();
}

// One element segment, in any of its eight forms: flags bit 0 passive or declarative, bit 1 an
// explicit table (or declarative), bit 2 expressions in place of function indices.
function elements(reader, out, move) {
  const flags = reader.uleb();
  out.push(uleb(flags));
  const expression = () => {
    const last = expressionEnd(reader.bytes, reader.at);
    copyCode(reader.bytes, reader.at, last, out, move);
    reader.at = last;
  };
  if (flags === 2 || flags === 6) copyAlong(reader, out, () => reader.uleb());
  if (!(flags & 1)) expression();
  if (flags & 3) copyAlong(reader, out, () => reader.u8());
  const count = reader.uleb();
  out.push(uleb(count));
  for (let i = 0; i < count; i++) {
    if (flags & 4) expression();
    else out.push(uleb(move(reader.uleb())));
  }
}

// The code section with every body's function indices moved, the calls out put in, and the locals
// of ADDED_LOCALS' types (by the body's start) declared after the body's own.
function code(bytes, codeSection, move, inserts, addedLocals) {
  const bodies = functionBodies(bytes, codeSection);
  const out = new Writer(codeSection.end - codeSection.contents + 1024);
  out.push(uleb(bodies.length));
  bodies.forEach((body) => {
    const copy = new Writer(body.end - body.start + 64);
    const start = instructionsStart(bytes, body);
    const added = addedLocals.get(body.start) ?? [];
    const groups = new Reader(bytes, body.start);
    const count = groups.uleb();
    copy.push(uleb(count + added.length));
    copy.push(bytes.subarray(groups.at, start));
    for (const type of added) copy.push([1, type]);
    copyCode(bytes, start, body.end, copy, move, inserts);
    out.push(uleb(copy.length));
    out.push(copy.result());
  });
  return out.result();
}

// The name section's contents, with the functions' names, their locals' and their labels' moved
// with the functions; its other parts are copied.
function names(bytes, start, end, move) {
  const reader = new Reader(bytes, start);
  const out = new Writer(end - start + 64);
  while (reader.at < end) {
    const id = reader.u8();
    const size = reader.uleb();
    const contents = reader.at;
    reader.at += size;
    if (id < 1 || id > 3) {
      out.push([id, ...uleb(size), ...bytes.subarray(contents, reader.at)]);
      continue;
    }
    const part = rewriteVector(bytes, contents, reader.at, (entry, copy) => {
      copy.push(uleb(move(entry.uleb())));
      copyAlong(entry, copy, () => {
        if (id === 1) return entry.name();
        for (let count = entry.uleb(); count > 0; count--) {
          entry.uleb();
          entry.name();
        }
      });
    });
    out.push([id, ...uleb(part.length), ...part]);
  }
  return out.result();
}
