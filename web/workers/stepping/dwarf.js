// Reads the DWARF that Clang writes into a WebAssembly module (version 4, 32-bit, its .debug_*
// custom sections): main's function, where its locals live and which blocks hold them, the types
// they have, and the rows of the line table that fall in main. Addresses are offsets into the
// code section's contents, as Clang gives them for WebAssembly.
import { Reader } from './wasm-module.js';

export const TAG = {
  array: 0x01,
  class: 0x02,
  enumeration: 0x04,
  parameter: 0x05,
  lexicalBlock: 0x0b,
  member: 0x0d,
  pointer: 0x0f,
  reference: 0x10,
  compileUnit: 0x11,
  structure: 0x13,
  subroutine: 0x15,
  typedef: 0x16,
  inheritance: 0x1c,
  subrange: 0x21,
  base: 0x24,
  const: 0x26,
  enumerator: 0x28,
  inlinedSubroutine: 0x1d,
  subprogram: 0x2e,
  templateTypeParameter: 0x2f,
  variable: 0x34,
  volatile: 0x35,
  namespace: 0x39,
  rvalueReference: 0x42,
};

// The attributes that stepping reads, by the names it reads them by; others are passed over.
const ATTRIBUTES = {
  0x02: 'location',
  0x03: 'name',
  0x0b: 'byteSize',
  0x0d: 'bitSize',
  0x11: 'lowPc',
  0x12: 'highPc',
  0x10: 'stmtList',
  0x1c: 'constValue',
  0x2f: 'upperBound',
  0x34: 'artificial',
  0x37: 'count',
  0x38: 'memberLocation',
  0x3a: 'declFile',
  0x3b: 'declLine',
  0x3c: 'declaration',
  0x3e: 'encoding',
  0x40: 'frameBase',
  0x47: 'declaredBy',
  0x49: 'type',
  0x55: 'ranges',
  0x57: 'callColumn',
  0x58: 'callFile',
  0x59: 'callLine',
  0x6b: 'dataBitOffset',
  0x6d: 'enumClass',
  0x89: 'exportSymbols',
};

const FORM = { addr: 0x01, string: 0x08, strp: 0x0e, indirect: 0x16 };
// The forms of a fixed size: data, flag, references, offsets into other sections.
const FIXED_SIZE = { 0x0b: 1, 0x05: 2, 0x06: 4, 0x07: 8, 0x0c: 1, 0x10: 4, 0x17: 4, 0x20: 8 };
Object.assign(FIXED_SIZE, { 0x11: 1, 0x12: 2, 0x13: 4, 0x14: 8 });
// The references that count from their unit's start.
const UNIT_REFERENCES = new Set([0x11, 0x12, 0x13, 0x14, 0x15]);
// The blocks, by the size of their length (0: LEB128, as an expression's).
const BLOCKS = { 0x0a: 1, 0x03: 2, 0x04: 4, 0x09: 0, 0x18: 0 };

// One attribute's value in FORM: a number, a string, true for a flag, or the bytes of a block or
// an expression; a reference is made an offset into .debug_info, as every other offset is.
function readForm(reader, form, unit, strings) {
  const base = UNIT_REFERENCES.has(form) ? unit.offset : 0;
  if (form === FORM.addr) return reader.fixed(unit.addressSize);
  if (FIXED_SIZE[form]) return base + reader.fixed(FIXED_SIZE[form]);
  if (form in BLOCKS) {
    const length = BLOCKS[form] ? reader.fixed(BLOCKS[form]) : reader.uleb();
    reader.at += length;
    return reader.bytes.subarray(reader.at - length, reader.at);
  }
  switch (form) {
    case 0x0d: // sdata
      return reader.sleb();
    case 0x0f: // udata
    case 0x15: // ref_udata
      return base + reader.uleb();
    case FORM.string: {
      const start = reader.at;
      while (reader.bytes[reader.at] !== 0) reader.at++;
      return new TextDecoder().decode(reader.bytes.subarray(start, reader.at++));
    }
    case FORM.strp:
      return readForm(new Reader(strings, reader.fixed(4)), FORM.string);
    case 0x19: // flag_present
      return true;
    case FORM.indirect:
      return readForm(reader, reader.uleb(), unit, strings);
    default:
      throw new Error(`the debug information has a form that stepping does not read (${form})`);
  }
}

// The abbreviations of a unit: code → { tag, hasChildren, fields: [[attribute, form]] }.
function readAbbreviations(bytes, at) {
  const reader = new Reader(bytes, at);
  const abbreviations = new Map();
  for (let code = reader.uleb(); code !== 0; code = reader.uleb()) {
    const tag = reader.uleb();
    const hasChildren = reader.u8() === 1;
    const fields = [];
    for (let attribute = reader.uleb(), form = reader.uleb(); attribute !== 0;) {
      fields.push([attribute, form]);
      attribute = reader.uleb();
      form = reader.uleb();
    }
    abbreviations.set(code, { tag, hasChildren, fields });
  }
  return abbreviations;
}

// Every unit's tree of entries: { offset, tag, parent, children, ...attributes }. A high_pc given
// as a constant counts from low_pc, and is made an address here.
function readUnits(info, abbrev, strings) {
  const dies = new Map();
  const units = [];
  for (let offset = 0; offset < info.length;) {
    const reader = new Reader(info, offset);
    const length = reader.fixed(4);
    const version = reader.fixed(2);
    if (length === 0xffffffff || version !== 4) {
      throw new Error(`stepping reads DWARF 4, and the program has DWARF ${version}`);
    }
    const abbreviations = readAbbreviations(abbrev, reader.fixed(4));
    const unit = { offset, addressSize: reader.u8() };
    const end = offset + 4 + length;
    const parents = [];
    while (reader.at < end) {
      const at = reader.at;
      const code = reader.uleb();
      if (code === 0) {
        parents.pop();
        continue;
      }
      const { tag, hasChildren, fields } = abbreviations.get(code);
      const die = { offset: at, tag, parent: parents.at(-1) ?? null, children: [] };
      for (const [attribute, form] of fields) {
        const value = readForm(reader, form, unit, strings);
        const name = ATTRIBUTES[attribute];
        if (name) die[name] = value;
        if (name === 'highPc' && form !== FORM.addr) die.highPc += die.lowPc;
      }
      die.parent?.children.push(die);
      dies.set(at, die);
      if (!die.parent) units.push(die);
      if (hasChildren) parents.push(die);
    }
    offset = end;
  }
  // A type is the entry it refers to; an entry without one has the type void. A definition made
  // apart from its declaration (a method's, outside its class) refers to that declaration.
  for (const die of dies.values()) {
    if (die.type !== undefined) die.type = dies.get(die.type);
    if (die.declaredBy !== undefined) die.declaredBy = dies.get(die.declaredBy);
  }
  return { dies, units };
}

// The address ranges [[low, high]] that an entry covers: its low_pc and high_pc, or its list in
// .debug_ranges, whose entries count from the unit's base address until an entry sets another.
function rangesOf(die, unit, ranges) {
  if (die.ranges === undefined) return [[die.lowPc, die.highPc]];
  const reader = new Reader(ranges, die.ranges);
  const list = [];
  let base = unit.lowPc ?? 0;
  for (;;) {
    const low = reader.fixed(4);
    const high = reader.fixed(4);
    if (low === 0 && high === 0) return list;
    if (low === 0xffffffff) base = high;
    else list.push([base + low, base + high]);
  }
}

// The rows of the line program at OFFSET: { address, line, column, file, isStmt, prologueEnd,
// endSequence }, in the order the program gives them, and the names of its files by number (its
// directory's, then the file's, where the file's name is relative).
function readLineTable(bytes, offset) {
  const reader = new Reader(bytes, offset);
  const end = offset + 4 + reader.fixed(4);
  reader.fixed(2); // version
  const programStart = reader.fixed(4) + reader.at;
  const minimumLength = reader.u8();
  reader.u8(); // maximum operations per instruction: 1 for WebAssembly
  const defaultIsStmt = reader.u8() === 1;
  const lineBase = (reader.u8() << 24) >> 24;
  const lineRange = reader.u8();
  const opcodeBase = reader.u8();
  const argumentCounts = [0, ...reader.bytes.subarray(reader.at, reader.at + opcodeBase - 1)];
  reader.at += opcodeBase - 1;
  const text = () => {
    const start = reader.at;
    while (reader.bytes[reader.at] !== 0) reader.at++;
    return new TextDecoder().decode(reader.bytes.subarray(start, reader.at++));
  };
  const folders = [''];
  for (let folder = text(); folder !== ''; folder = text()) folders.push(folder);
  const files = [null];
  for (let name = text(); name !== ''; name = text()) {
    const folder = folders[reader.uleb()] ?? '';
    reader.uleb(); // time
    reader.uleb(); // length
    files.push(name.startsWith('/') || folder === '' ? name : `${folder}/${name}`);
  }
  reader.at = programStart;

  const rows = [];
  let state;
  const reset = () => {
    state = { address: 0, line: 1, column: 0, file: 1, isStmt: defaultIsStmt };
    state.prologueEnd = false;
  };
  const emit = (endSequence = false) => {
    rows.push({ ...state, endSequence });
    state.prologueEnd = false;
  };
  reset();
  while (reader.at < end) {
    const op = reader.u8();
    if (op >= opcodeBase) {
      const adjusted = op - opcodeBase;
      state.address += Math.floor(adjusted / lineRange) * minimumLength;
      state.line += lineBase + (adjusted % lineRange);
      emit();
    } else if (op === 0) {
      const length = reader.uleb();
      const next = reader.at + length;
      const sub = reader.u8();
      if (sub === 1) {
        emit(true);
        reset();
      } else if (sub === 2) {
        state.address = reader.fixed(length - 1);
      }
      reader.at = next;
    } else if (op === 1) emit();
    else if (op === 2) state.address += reader.uleb() * minimumLength;
    else if (op === 3) state.line += reader.sleb();
    else if (op === 4) state.file = reader.uleb();
    else if (op === 5) state.column = reader.uleb();
    else if (op === 6) state.isStmt = !state.isStmt;
    else if (op === 8) state.address += Math.floor((255 - opcodeBase) / lineRange) * minimumLength;
    else if (op === 9) state.address += reader.fixed(2);
    else if (op === 10) state.prologueEnd = true;
    else for (let i = 0; i < argumentCounts[op]; i++) reader.uleb();
  }
  rows.files = files;
  return rows;
}

// Where a function's frame base is, from its DW_OP_WASM_location: { global } or { local }, the
// index of the WebAssembly global or local that holds it.
function frameBaseOf(expression) {
  const reader = new Reader(expression);
  if (reader.u8() !== 0xed) return null;
  const kind = reader.uleb();
  if (kind === 0) return { local: reader.uleb() };
  if (kind === 1) return { global: reader.uleb() };
  if (kind === 3) return { global: reader.fixed(4) };
  return null;
}

// Where a variable lives: { frameOffset } from the frame base (DW_OP_fbreg), with deref where the
// frame holds its address (an object passed by value that has a copy constructor); { address }
// in memory (DW_OP_addr, a static); { wasmLocal } where a WebAssembly local holds its address (a
// struct passed by value); or null, where its location is anything else.
function locationOf(expression) {
  if (!(expression instanceof Uint8Array)) return null;
  const reader = new Reader(expression);
  const op = reader.u8();
  let location = null;
  if (op === 0x91) {
    location = { frameOffset: reader.sleb() };
    if (expression[reader.at] === 0x06) {
      reader.at++;
      location.deref = true;
    }
  } else if (op === 0x03) {
    location = { address: reader.fixed(4) };
  } else if (op === 0xed && reader.uleb() === 0) {
    location = { wasmLocal: reader.uleb() };
  }
  return reader.at === expression.length ? location : null;
}

// A scope without a name: a namespace, a lambda's class (one with an operator()) or a struct.
function unnamedScope(scope) {
  if (scope.tag === TAG.namespace) return '(anonymous namespace)';
  const isLambda = scope.children.some(
    ({ tag, name }) => tag === TAG.subprogram && name === 'operator()',
  );
  return isLambda ? '(lambda)' : '(anonymous struct)';
}

// A function's name as a debugger names its frame: with the classes and namespaces that it is
// declared in (libc++'s inline std::__2 is std), without its parameters.
function functionName(die) {
  const declaration = die.declaredBy ?? die;
  const scopes = [];
  for (let scope = declaration.parent; scope && scope.tag !== TAG.compileUnit;) {
    if (!(scope.tag === TAG.namespace && scope.exportSymbols)) {
      scopes.unshift(scope.name ?? unnamedScope(scope));
    }
    scope = scope.parent;
  }
  return [...scopes, declaration.name].join('::');
}

// The functions of the program's own file, main first, and the rows of their line tables:
//   functions: [{ name, type, low, high, frameBase, parameters, locals, rows }], type what it
//     returns (undefined for void), a parameter
//     { name, line, type, location }, a local that and its block's ranges, rows the function's
//     own;
//   globals: [{ name, line, type, location }], the variables that the file defines outside them;
//   main: the first of them; rows: main's rows;
//   a row: { address, line, column, isStmt, prologueEnd }.
// `sections` maps each .debug_* section's name to its bytes.
export function readDebugInfo(sections) {
  const need = (name) => {
    if (!sections[name]) throw new Error(`the program has no ${name}: compile it with -g`);
    return sections[name];
  };
  const strings = sections['.debug_str'] ?? new Uint8Array();
  const { units } = readUnits(need('.debug_info'), need('.debug_abbrev'), strings);
  let main;
  let unit;
  for (const candidate of units) {
    main = candidate.children.find(
      (die) => die.tag === TAG.subprogram && die.name === 'main' && die.lowPc !== undefined,
    );
    unit = candidate;
    if (main) break;
  }
  if (!main) throw new Error('the debug information has no main');
  const table = readLineTable(need('.debug_line'), unit.stmtList);

  // Every variable of a function's own blocks, with the ranges of the block that holds it; the
  // variables of a lambda or a local class are not its locals.
  const localsOf = (die) => {
    const locals = [];
    const collect = (scope, ranges) => {
      for (const child of scope.children) {
        if (child.tag === TAG.variable && child.name !== undefined) {
          const { name, declLine: line, type } = child;
          locals.push({ name, line, type, location: locationOf(child.location), ranges });
        } else if (child.tag === TAG.lexicalBlock) {
          collect(child, rangesOf(child, unit, sections['.debug_ranges']));
        }
      }
    };
    collect(die, [[die.lowPc, die.highPc]]);
    return locals;
  };

  // The rows of the sequence that starts where a function does, in its own file: a function that
  // the linker dropped keeps rows at a stand-in address, which may fall inside another's.
  const rowsOf = (die, file) => {
    const start = table.findIndex(
      (row, i) => row.address === die.lowPc && (i === 0 || table[i - 1].endSequence),
    );
    const rows = [];
    for (let i = Math.max(start, 0); i < table.length; i++) {
      const row = table[i];
      if (row.endSequence && start >= 0) break;
      if (row.endSequence) continue;
      if (row.address >= die.lowPc && row.address < die.highPc && row.file === file) {
        rows.push(row);
      }
    }
    return rows;
  };

  // The functions that the program's file declares and defines, wherever in the unit (in a
  // namespace, a method outside its class); the parameters, other than a method's object.
  const functions = [];
  const visit = (die) => {
    const file = die.declFile ?? die.declaredBy?.declFile;
    if (die.tag === TAG.subprogram && die.lowPc !== undefined && file === main.declFile) {
      functions.push({
        name: functionName(die),
        type: die.type ?? die.declaredBy?.type,
        low: die.lowPc,
        high: die.highPc,
        frameBase: die.frameBase && frameBaseOf(die.frameBase),
        parameters: die.children
          .filter(({ tag, name, artificial }) => tag === TAG.parameter && name && !artificial)
          .map(({ name, declLine: line, type, location }) => ({
            name,
            line,
            type,
            location: locationOf(location),
          })),
        locals: localsOf(die),
        rows: rowsOf(die, file),
      });
    }
    if (die.tag !== TAG.subprogram) for (const child of die.children) visit(child);
  };
  visit(unit);
  functions.sort((a, b) => (b.low === main.lowPc) - (a.low === main.lowPc));

  // The globals that the program's file defines, where they live: { name, line, type, location }.
  const globals = [];
  const visitScope = (scope) => {
    for (const die of scope.children) {
      if (die.tag === TAG.namespace) visitScope(die);
      const location = die.tag === TAG.variable && locationOf(die.location);
      if (location?.address !== undefined && die.name && die.declFile === main.declFile) {
        globals.push({ name: die.name, line: die.declLine, type: die.type, location });
      }
    }
  };
  visitScope(unit);

  // The enumerators of the unscoped enums declared at the top of the program, which a test may
  // compare with, by name: { name: { type, value } }.
  const enumerators = {};
  for (const die of unit.children.filter(
    ({ tag, enumClass }) => tag === TAG.enumeration && !enumClass,
  )) {
    for (const { tag, name, constValue } of die.children) {
      if (tag === TAG.enumerator) enumerators[name] = { type: die, value: constValue };
    }
  }
  return { enumerators, functions, globals, main: functions[0], rows: functions[0].rows };
}

// Where in the learner's own file, src/main.cpp, the code at each address comes from, as a
// debugger names a frame's line: placeInProgram(address) is { line, column }, or null where the
// code is the library's. Code that the compiler brought in from elsewhere, inlined, stands at the
// place that it was brought in from, as far out as the program's own file. Needs no more than
// Clang's line tables (-gline-tables-only).
export function readPlaces(sections) {
  const need = (name) => {
    if (!sections[name]) throw new Error(`the program has no ${name}`);
    return sections[name];
  };
  const strings = sections['.debug_str'] ?? new Uint8Array();
  const { units } = readUnits(need('.debug_info'), need('.debug_abbrev'), strings);
  const own = (name) => name === 'src/main.cpp' || name?.endsWith('/src/main.cpp');
  // Each stretch of code, [low, high), with where it comes from: the rows of the line tables,
  // and the inlined calls, innermost last, with the place of each call.
  const stretches = [];
  const inlined = [];
  for (const unit of units) {
    const table = readLineTable(need('.debug_line'), unit.stmtList);
    for (let i = 0; i + 1 < table.length; i++) {
      const row = table[i];
      if (row.endSequence || table[i + 1].address <= row.address) continue;
      const place = { file: table.files[row.file], line: row.line, column: row.column };
      stretches.push([row.address, table[i + 1].address, place]);
    }
    const visit = (die, depth) => {
      if (die.tag === TAG.inlinedSubroutine && (die.lowPc ?? die.ranges) !== undefined) {
        const call = {
          file: table.files[die.callFile],
          line: die.callLine,
          column: die.callColumn,
        };
        for (const range of rangesOf(die, unit, sections['.debug_ranges'])) {
          inlined.push({ range, depth, call });
        }
      }
      for (const child of die.children) visit(child, depth + 1);
    };
    visit(unit, 0);
  }
  return (address) => {
    const found = stretches.find(([low, high]) => address >= low && address < high);
    if (!found) return null;
    const calls = inlined
      .filter(({ range: [low, high] }) => address >= low && address < high)
      .sort((a, b) => b.depth - a.depth)
      .map(({ call }) => call);
    const place = [found[2], ...calls].find(({ file }) => own(file));
    return place ? { line: place.line, column: place.column ?? null } : null;
  };
}
