// Reads what stepping needs of a WebAssembly module: its sections, the function bodies of its code
// section at the offsets that Clang's debug information counts from (the start of the code
// section's contents), and the instructions of a body one at a time, with where each function
// index among them stands, so that a copy can call one function more.

// A cursor over BYTES. Numbers are LEB128, read with arithmetic rather than 32-bit shifts, so
// that a padded or wide one (DWARF has 64-bit ones) keeps its value up to 2^53.
export class Reader {
  constructor(bytes, at = 0) {
    this.bytes = bytes;
    this.at = at;
  }

  u8() {
    return this.bytes[this.at++];
  }

  fixed(size) {
    let value = 0;
    for (let i = 0; i < size; i++) value += this.bytes[this.at++] * 2 ** (8 * i);
    return value;
  }

  // A LEB128 number's value as unsigned, with the scale past its last bit and its last byte,
  // whose sign bit says whether a signed one is negative.
  leb() {
    let value = 0;
    let scale = 1;
    let byte;
    do {
      byte = this.bytes[this.at++];
      value += (byte & 0x7f) * scale;
      scale *= 128;
    } while (byte & 0x80);
    return { value, scale, byte };
  }

  uleb() {
    return this.leb().value;
  }

  sleb() {
    const { value, scale, byte } = this.leb();
    return byte & 0x40 ? value - scale : value;
  }

  // A wasm name: its length, then UTF-8.
  name() {
    const length = this.uleb();
    this.at += length;
    return new TextDecoder().decode(this.bytes.subarray(this.at - length, this.at));
  }
}

// Unsigned LEB128, padded to at least `width` bytes: a padded index keeps its width when it moves.
export function uleb(value, width = 1) {
  const out = [];
  do {
    const low = value % 128;
    value = Math.floor(value / 128);
    out.push(low | (value > 0 || out.length + 1 < width ? 0x80 : 0));
  } while (value > 0 || out.length < width);
  return out;
}

export function sleb(value) {
  const out = [];
  for (;;) {
    const low = ((value % 128) + 128) % 128;
    value = Math.floor(value / 128);
    const done = (value === 0 && !(low & 0x40)) || (value === -1 && low & 0x40);
    out.push(done ? low : low | 0x80);
    if (done) return out;
  }
}

// The module's sections in order: { id, name (a custom section's), start (its id byte),
// contents (after its size, and after a custom section's name), end }.
export function readSections(bytes) {
  const sections = [];
  const reader = new Reader(bytes, 8);
  while (reader.at < bytes.length) {
    const start = reader.at;
    const id = reader.u8();
    const size = reader.uleb();
    const end = reader.at + size;
    const name = id === 0 ? reader.name() : null;
    sections.push({ id, name, start, contents: reader.at, end });
    reader.at = end;
  }
  return sections;
}

export const SECTION = { custom: 0, type: 1, import: 2, function: 3, global: 6, export: 7 };
Object.assign(SECTION, { start: 8, element: 9, code: 10 });

// How many of the module's imports are functions: the first function indices are theirs.
export function importedFunctions(bytes, sections) {
  const section = sections.find(({ id }) => id === SECTION.import);
  if (!section) return 0;
  const reader = new Reader(bytes, section.contents);
  let functions = 0;
  for (let count = reader.uleb(); count > 0; count--) {
    reader.name();
    reader.name();
    const kind = reader.u8();
    if (kind === 0) functions++;
    if (kind === 0) reader.uleb();
    else if (kind === 1) readTableType(reader);
    else if (kind === 2) readLimits(reader);
    else reader.at += 2;
  }
  return functions;
}

function readLimits(reader) {
  const flags = reader.u8();
  reader.uleb();
  if (flags & 1) reader.uleb();
}

function readTableType(reader) {
  reader.u8();
  readLimits(reader);
}

// The function bodies of the code section: { start, end } of each, after its size, in file
// offsets; `start - codeSection.contents` is the address that DWARF gives the function.
export function functionBodies(bytes, codeSection) {
  const reader = new Reader(bytes, codeSection.contents);
  const bodies = [];
  for (let count = reader.uleb(); count > 0; count--) {
    const size = reader.uleb();
    bodies.push({ start: reader.at, end: reader.at + size });
    reader.at += size;
  }
  return bodies;
}

// Where a body's instructions start: after its declarations of locals.
export function instructionsStart(bytes, body) {
  return localsOf(bytes, body).end;
}

// How many locals a body declares, and where their declarations end.
export function localsOf(bytes, body) {
  const reader = new Reader(bytes, body.start);
  let count = 0;
  for (let groups = reader.uleb(); groups > 0; groups--) {
    count += reader.uleb();
    reader.u8();
  }
  return { count, end: reader.at };
}

// The type of each function that the module defines, as its function section and its type section
// give it: { params, results }, each a list of value types (0x7f i32, 0x7e i64, 0x7d f32, 0x7c
// f64, ...).
export function definedFunctionTypes(bytes, sections) {
  const types = [];
  const typeSection = sections.find(({ id }) => id === SECTION.type);
  const reader = new Reader(bytes, typeSection.contents);
  for (let count = reader.uleb(); count > 0; count--) {
    reader.u8();
    const params = Array.from({ length: reader.uleb() }, () => reader.u8());
    const results = Array.from({ length: reader.uleb() }, () => reader.u8());
    types.push({ params, results });
  }
  const functions = new Reader(bytes, sections.find(({ id }) => id === SECTION.function).contents);
  return Array.from({ length: functions.uleb() }, () => types[functions.uleb()]);
}

const BLOCK_TYPE = 1;
const INDEX = 2;
const TWO_INDICES = 3;
const FUNCTION = 4;
const MEMORY = 5;
const BYTES4 = 6;
const BYTES8 = 7;
const TABLE_OF_LABELS = 8;
const TYPES = 9;
const SIGNED = 10;
const BYTE = 11;
// The immediates after each opcode that Clang emits for WASI's features (MVP, sign extension,
// saturating conversions, bulk memory, reference types, multiple values, tail calls); opcodes
// missing here, SIMD and atomics among them, stop the reading rather than be misread.
const IMMEDIATES = new Map([
  ...[0x00, 0x01, 0x05, 0x0b, 0x0f, 0x1a, 0x1b, 0xd1].map((op) => [op, 0]),
  ...Array.from({ length: 0xc4 - 0x45 + 1 }, (_, i) => [0x45 + i, 0]),
  ...[0x02, 0x03, 0x04].map((op) => [op, BLOCK_TYPE]),
  ...[0x0c, 0x0d, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x3f, 0x40].map((op) => [op, INDEX]),
  ...[0x11, 0x13].map((op) => [op, TWO_INDICES]),
  ...[0x10, 0x12, 0xd2].map((op) => [op, FUNCTION]),
  ...Array.from({ length: 0x3e - 0x28 + 1 }, (_, i) => [0x28 + i, MEMORY]),
  [0x0e, TABLE_OF_LABELS],
  [0x1c, TYPES],
  [0x41, SIGNED],
  [0x42, SIGNED],
  [0x43, BYTES4],
  [0x44, BYTES8],
  [0xd0, BYTE],
]);
// After the 0xfc prefix: the saturating conversions (0 to 7) have none.
const PREFIXED = [0, 0, 0, 0, 0, 0, 0, 0, TWO_INDICES, INDEX, TWO_INDICES, INDEX, TWO_INDICES];
PREFIXED.push(INDEX, TWO_INDICES, INDEX, INDEX, INDEX);

// Reads one instruction at the reader's position and moves past it. Returns { at, op, index }:
// op the opcode (0xfc00 + n for the prefixed ones), index the position of the function index it
// holds (call, return_call, ref.func), or -1.
export function readInstruction(reader) {
  const at = reader.at;
  let op = reader.u8();
  let kind = IMMEDIATES.get(op);
  if (op === 0xfc) {
    const sub = reader.uleb();
    op = 0xfc00 + sub;
    kind = PREFIXED[sub];
  }
  if (kind === undefined) {
    throw new Error(
      `the program holds an instruction that stepping does not know (0x${op.toString(16)})`,
    );
  }
  let index = -1;
  switch (kind) {
    case BLOCK_TYPE:
    case SIGNED:
      reader.sleb();
      break;
    case INDEX:
    case BYTE:
      reader.uleb();
      break;
    case TWO_INDICES:
      reader.uleb();
      reader.uleb();
      break;
    case FUNCTION:
      index = reader.at;
      reader.uleb();
      break;
    case BYTES4:
    case BYTES8:
      reader.at += kind === BYTES4 ? 4 : 8;
      break;
    case MEMORY:
      // An alignment with bit 6 set is followed by a memory's index.
      if (reader.uleb() & 0x40) reader.uleb();
      reader.uleb();
      break;
    case TABLE_OF_LABELS:
      for (let count = reader.uleb() + 1; count > 0; count--) reader.uleb();
      break;
    case TYPES:
      reader.at += reader.uleb();
      break;
  }
  return { at, op, index };
}

// The functions' names by index, from the module's name section, where it has one.
export function functionNames(bytes, sections) {
  const names = new Map();
  const section = sections.find(({ id, name }) => id === SECTION.custom && name === 'name');
  if (!section) return names;
  const reader = new Reader(bytes, section.start);
  reader.at = section.contents;
  while (reader.at < section.end) {
    const kind = reader.u8();
    const size = reader.uleb();
    const next = reader.at + size;
    if (kind === 1) {
      for (let count = reader.uleb(); count > 0; count--) {
        const index = reader.uleb();
        names.set(index, reader.name());
      }
    }
    reader.at = next;
  }
  return names;
}

// The functions that the module's table holds from the start, by their place in it: those of
// its active element segments of function indices (flags 0), as a function pointer in C++ holds
// a place in the table.
export function tableFunctions(bytes, sections) {
  const found = new Map();
  const section = sections.find(({ id }) => id === SECTION.element);
  if (!section) return found;
  const reader = new Reader(bytes, section.contents);
  for (let count = reader.uleb(); count > 0; count--) {
    if (reader.uleb() !== 0 || reader.u8() !== 0x41) return found;
    const offset = reader.sleb();
    if (reader.u8() !== 0x0b) return found;
    for (let n = reader.uleb(), i = 0; i < n; i++) found.set(offset + i, reader.uleb());
  }
  return found;
}
