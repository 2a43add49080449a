// Shows a local of main as gdb's `print` shows it by default, from the DWARF entry of its type and
// the bytes of linear memory where it lives: integers, bool, characters, float and double, enums,
// arrays, structs of those, libc++'s std::string, and its std::vector of any of those but bool,
// as the C++ library's printer for gdb shows one. What it cannot show right it does not show: a
// value is then null, and the trace names the type instead.
import { TAG } from './dwarf.js';

// gdb's `print elements` and `print repeats`: at most 200 elements or characters, and a run of
// more than 10 equal ones is shown once with its count.
const MOST_ELEMENTS = 200;
const MOST_REPEATS = 10;

const ENCODING = { boolean: 0x02, float: 0x04, signedChar: 0x06, unsignedChar: 0x08 };

// The type under its typedefs, const and volatile.
export function strip(type) {
  while (type && [TAG.typedef, TAG.const, TAG.volatile].includes(type.tag)) type = type.type;
  return type;
}

// A name with the scopes it is declared in, as the program spells it: libc++'s inline namespace
// std::__2 is std, as its DWARF says (DW_AT_export_symbols) and as gdb writes the native library.
function qualifiedName(die) {
  const scopes = [];
  for (let scope = die.parent; scope && scope.tag !== TAG.compileUnit; scope = scope.parent) {
    if (scope.tag === TAG.namespace && scope.exportSymbols) continue;
    scopes.unshift(scope.name ?? '(anonymous namespace)');
  }
  const own = die.name ?? `${die.tag === TAG.enumeration ? 'enum' : 'struct'} {...}`;
  return [...scopes, own].join('::').replace(/\bstd::__2::/g, 'std::');
}

const subrangeCounts = (array) =>
  array.children
    .filter(({ tag }) => tag === TAG.subrange)
    .map(({ count, upperBound }) => count ?? (upperBound ?? -1) + 1);

// A type as C++ declares it, split where a declarator's name would go: [left, right].
function declarator(type) {
  if (!type) return ['void', ''];
  const marks = { [TAG.pointer]: '*', [TAG.reference]: '&', [TAG.rvalueReference]: '&&' };
  if (type.tag === TAG.const || type.tag === TAG.volatile) {
    const word = type.tag === TAG.const ? 'const' : 'volatile';
    const [left, right] = declarator(type.type);
    return marks[type.type?.tag] ? [`${left} ${word}`, right] : [`${word} ${left}`, right];
  }
  if (marks[type.tag]) {
    const [left, right] = declarator(type.type);
    const mark = marks[type.tag];
    if (right) return [`${left} (${mark}`, `)${right}`];
    return [/[*&]$/.test(left) ? left + mark : `${left} ${mark}`, ''];
  }
  if (type.tag === TAG.array) {
    const [left, right] = declarator(type.type);
    return [
      left,
      subrangeCounts(type)
        .map((count) => `[${count}]`)
        .join('') + right,
    ];
  }
  if (type.tag === TAG.subroutine) {
    const parameters = type.children.filter(({ tag }) => tag === TAG.parameter);
    return [
      typeName(type.type),
      `(${parameters.map((p) => typeName(p.type)).join(', ') || 'void'})`,
    ];
  }
  return [qualifiedName(type), ''];
}

// The type's name as gdb writes it: `int`, `const char *`, `int [3]`, `int (*)(int)`.
export function typeName(type) {
  const [left, right] = declarator(type);
  return left + (/^[[(]/.test(right) && !/[*&]$/.test(left) ? ' ' : '') + right;
}

// What kind of scalar a base type is, or null for one that is not shown (long double, the wide
// characters, 128-bit integers).
function scalarKind(type) {
  const { encoding, byteSize: size, name } = type;
  if (encoding === ENCODING.boolean && size === 1) return 'bool';
  if (encoding === ENCODING.float && (size === 4 || size === 8)) return 'float';
  if ((encoding === ENCODING.signedChar || encoding === ENCODING.unsignedChar) && size === 1) {
    return 'char';
  }
  if ([5, 7].includes(encoding) && [1, 2, 4, 8].includes(size) && name !== 'wchar_t') return 'int';
  return null;
}

const isUnsigned = (type) => type.encoding === 0x07 || type.encoding === ENCODING.unsignedChar;

function inMemory(memory, address, size) {
  return Number.isInteger(address) && address >= 0 && address + size <= memory.length;
}

// The SIZE bytes at ADDRESS, little-endian, as a BigInt.
function readBits(memory, address, size) {
  let value = 0n;
  for (let i = size - 1; i >= 0; i--) value = (value << 8n) | BigInt(memory[address + i]);
  return value;
}

// An integer member or local: its bits, less those of a bit field's neighbours, with its sign.
function readInteger(memory, address, size, signed, bitSize, bitOffset = 0) {
  const bytes = bitSize === undefined ? size : Math.ceil((bitOffset + bitSize) / 8);
  if (!inMemory(memory, address, bytes)) return null;
  const bits = bitSize ?? size * 8;
  const value = BigInt.asUintN(bits, readBits(memory, address, bytes) >> BigInt(bitOffset));
  return signed ? BigInt.asIntN(bits, value) : value;
}

// An enum's integers are unsigned where none of its enumerators is negative, as gdb takes them.
const isUnsignedEnum = (type) => !enumerators(type).some(({ value }) => value < 0);

// The integer that an enumerator of TYPE stands for, as the tests' evaluator takes integers.
export function enumeratorInteger(type, value) {
  const unsigned = isUnsignedEnum(type);
  return { value: BigInt(value), size: type.byteSize, unsigned };
}

// The integer that a local of an integral type holds, for the tests' evaluator:
// { value (a BigInt), size, unsigned }, or null where the type is not integral.
export function integerAt(type, memory, address, bitSize, bitOffset) {
  const base = strip(type);
  if (base?.tag === TAG.enumeration) {
    const unsigned = isUnsignedEnum(base);
    const value = readInteger(memory, address, base.byteSize, !unsigned, bitSize, bitOffset);
    return value === null ? null : { value, size: base.byteSize, unsigned };
  }
  if (base?.tag !== TAG.base || !['bool', 'char', 'int'].includes(scalarKind(base))) return null;
  const unsigned = isUnsigned(base) || scalarKind(base) === 'bool';
  const value = readInteger(memory, address, base.byteSize, !unsigned, bitSize, bitOffset);
  return value === null
    ? null
    : { value, size: base.byteSize, unsigned, bool: base.encoding === 2 };
}

// gdb's escapes for one character in quotes QUOTE: the C ones by name, others in octal.
const NAMED = { 7: 'a', 8: 'b', 12: 'f', 10: 'n', 13: 'r', 9: 't', 11: 'v' };
function escaped(character, quote) {
  const code = character.codePointAt(0);
  if (NAMED[code]) return `\\${NAMED[code]}`;
  if (character === quote || character === '\\') return `\\${character}`;
  if (isPrintable(code)) return character;
  return [...new TextEncoder().encode(character)].map(octal).join('');
}

const octal = (byte) => `\\${byte.toString(8).padStart(3, '0')}`;
// As the C library of a UTF-8 locale sees it: no control character, C0 or C1, is printable.
const isPrintable = (code) =>
  (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code !== 0x2028 && code !== 0x2029);

function charLiteral(byte) {
  return byte < 0x80 ? `'${escaped(String.fromCharCode(byte), "'")}'` : `'${octal(byte)}'`;
}

// The characters of BYTES as UTF-8, as gdb's converter finds them: { text } for a character,
// { invalid } for a byte that starts none, { incomplete } for a sequence cut off at the end.
// KEY tells equal ones apart from the rest, for runs.
const SECOND_BYTE = {
  0xe0: [0xa0, 0xbf],
  0xed: [0x80, 0x9f],
  0xf0: [0x90, 0xbf],
  0xf4: [0x80, 0x8f],
};
function decode(bytes) {
  const characters = [];
  for (let i = 0; i < bytes.length;) {
    const lead = bytes[i];
    const length =
      lead < 0x80 ? 1 : lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
    let end = i + 1;
    let code = length === 1 ? lead : lead & (0xff >> (length + 1));
    for (; end < i + length && end < bytes.length; end++) {
      const [low, high] = end === i + 1 ? (SECOND_BYTE[lead] ?? [0x80, 0xbf]) : [0x80, 0xbf];
      if (bytes[end] < low || bytes[end] > high) break;
      code = code * 64 + (bytes[end] & 0x3f);
    }
    if (length > 0 && end === i + length) {
      const text = String.fromCodePoint(code);
      characters.push({ text, key: text });
      i = end;
    } else if (length > 0 && end === bytes.length) {
      // gdb asks iconv for one character at a time, and loses the one it was given together
      // with the news that the input ends inside the next.
      if (characters.at(-1)?.text !== undefined) characters.pop();
      characters.push({ incomplete: bytes.subarray(i) });
      break;
    } else {
      characters.push({ invalid: lead, key: lead });
      i++;
    }
  }
  return characters;
}

// A string of char, as gdb's C printer writes one: in double quotes, a run of more than ten equal
// characters apart as 'c' <repeats N times>, at most 200 characters, then "..."; a last NUL is
// the terminator, not shown, unless the string was cut short.
function stringLiteral(bytes, cutShort = false) {
  const length = !cutShort && bytes.at(-1) === 0 ? bytes.length - 1 : bytes.length;
  const characters = decode(bytes.subarray(0, length));
  if (characters.length === 0) return '""';
  const pieces = [];
  let quoted = null;
  let taken = 0;
  let i = 0;
  while (i < characters.length && taken < MOST_ELEMENTS) {
    const character = characters[i];
    if (character.incomplete) {
      if (quoted !== null) pieces.push(`"${quoted}"`);
      quoted = null;
      pieces.push(`<incomplete sequence ${[...character.incomplete].map(octal).join('')}>`);
      i = characters.length;
      break;
    }
    let run = 1;
    while (i + run < characters.length && characters[i + run].key === character.key) run++;
    const shown = character.text === undefined ? octal(character.invalid) : null;
    if (run > MOST_REPEATS) {
      if (quoted !== null) pieces.push(`"${quoted}"`);
      quoted = null;
      pieces.push(`'${shown ?? escaped(character.text, "'")}' <repeats ${run} times>`);
    } else {
      quoted = (quoted ?? '') + (shown ?? escaped(character.text, '"')).repeat(run);
    }
    taken += run;
    i += run;
  }
  if (quoted !== null) pieces.push(`"${quoted}"`);
  return pieces.join(', ') + (cutShort || i < characters.length ? '...' : '');
}

// A double as C's printf("%.*g") writes it with DIGITS significant digits, rounded to even from
// its exact decimal value, as gdb prints a float (9 digits) or a double (17).
function formatFloat(bits, size) {
  const view = new DataView(new ArrayBuffer(8));
  if (size === 4) view.setUint32(0, Number(bits), true);
  else view.setBigUint64(0, bits, true);
  const x = size === 4 ? view.getFloat32(0, true) : view.getFloat64(0, true);
  const digits = size === 4 ? 9 : 17;
  const sign = bits >> BigInt(size * 8 - 1) ? '-' : '';
  if (Number.isNaN(x)) {
    return `${sign}nan(0x${(bits & ((1n << (size === 4 ? 23n : 52n)) - 1n)).toString(16)})`;
  }
  if (!Number.isFinite(x)) return `${sign}inf`;
  if (x === 0) return `${sign}0`;
  // |x| = mantissa × 2^exponent, exactly.
  const whole = new DataView(new ArrayBuffer(8));
  whole.setFloat64(0, Math.abs(x));
  const raw = whole.getBigUint64(0);
  const biased = Number(raw >> 52n);
  let mantissa = raw & ((1n << 52n) - 1n);
  if (biased > 0) mantissa |= 1n << 52n;
  const exponent = Math.max(biased, 1) - 1075;
  let decimal;
  let point;
  if (exponent >= 0) {
    decimal = (mantissa << BigInt(exponent)).toString();
    point = decimal.length;
  } else {
    decimal = (mantissa * 5n ** BigInt(-exponent)).toString();
    point = decimal.length + exponent;
  }
  let kept = decimal.slice(0, digits).padEnd(digits, '0');
  const rest = decimal.slice(digits);
  const last = Number(kept.at(-1));
  if (rest[0] > '5' || (rest[0] === '5' && (/[1-9]/.test(rest.slice(1)) || last % 2 === 1))) {
    kept = (BigInt(kept) + 1n).toString();
    if (kept.length > digits) {
      kept = kept.slice(0, digits);
      point++;
    }
  }
  const power = point - 1;
  const trim = (text) => text.replace(/\.?0+$/, '');
  if (power < -4 || power >= digits) {
    const mantissaText = trim(`${kept[0]}.${kept.slice(1)}`);
    const exponentText = String(Math.abs(power)).padStart(2, '0');
    return `${sign}${mantissaText}e${power < 0 ? '-' : '+'}${exponentText}`;
  }
  const fixed =
    power >= 0
      ? `${kept.slice(0, power + 1)}.${kept.slice(power + 1)}`
      : `0.${'0'.repeat(-power - 1)}${kept}`;
  return sign + trim(fixed);
}

function enumerators(type) {
  return type.children
    .filter(({ tag }) => tag === TAG.enumerator)
    .map(({ name, constValue }) => ({ name, value: BigInt(constValue) }));
}

// An enum's value: the name of its enumerator, or, where none has it, gdb's way: for an enum
// whose enumerators are all single bits (or zero), the names of the bits it holds, and otherwise
// the number.
function enumText(type, value) {
  const scope = type.enumClass ? `${qualifiedName(type)}::` : '';
  const known = enumerators(type);
  const match = known.find((enumerator) => enumerator.value === value);
  if (match) return scope + match.name;
  const isFlags = known.every(({ value: v }) => v >= 0n && (v & (v - 1n)) === 0n);
  if (!isFlags) return String(value);
  const names = [];
  let left = value;
  for (const { name, value: bit } of known) {
    if ((left & bit) !== 0n) {
      names.push(scope + name);
      left &= ~bit;
    }
  }
  if (left !== 0n) names.push(`unknown: 0x${left.toString(16)}`);
  return names.length === 0 ? '0' : `(${names.join(' | ')})`;
}

// A value of a scalar type, read with a bit field's BIT_SIZE and BIT_OFFSET where it is one.
function scalarText(type, memory, address, bitSize, bitOffset) {
  if (type.tag === TAG.enumeration) {
    const integer = integerAt(type, memory, address, bitSize, bitOffset);
    return integer && enumText(type, integer.value);
  }
  const kind = scalarKind(type);
  if (kind === 'float') {
    if (bitSize !== undefined || !inMemory(memory, address, type.byteSize)) return null;
    return formatFloat(readBits(memory, address, type.byteSize), type.byteSize);
  }
  const integer = kind && integerAt(type, memory, address, bitSize, bitOffset);
  if (!integer) return null;
  if (kind === 'bool')
    return integer.value <= 1n ? String(integer.value === 1n) : String(integer.value);
  if (kind === 'char')
    return `${integer.value} ${charLiteral(Number(BigInt.asUintN(8, integer.value)))}`;
  return String(integer.value);
}

const member = (struct, name) =>
  struct?.children.find((die) => die.tag === TAG.member && die.name === name);

// libc++'s std::string: a short string's characters are inside it, a long one's elsewhere, as the
// flag that both layouts of its union share says; each field is where DWARF puts it.
function stringText(type, memory, address) {
  const representation = member(type, '__rep_');
  const union = strip(representation?.type);
  const [short, long] = [member(union, '__s'), member(union, '__l')];
  if (!short || !long) return null;
  const base = address + representation.memberLocation;
  const field = (part, name) => {
    const found = member(strip(part.type), name);
    const at = base + part.memberLocation;
    if (!found) return null;
    const size = strip(found.type)?.byteSize ?? 4;
    const bitOffset = found.dataBitOffset;
    const offset = bitOffset === undefined ? found.memberLocation : Math.floor(bitOffset / 8);
    const value = readInteger(memory, at + offset, size, false, found.bitSize, bitOffset % 8 || 0);
    return value === null ? null : Number(value);
  };
  const isLong = field(short, '__is_long_');
  const size = field(isLong ? long : short, '__size_');
  const data = isLong
    ? field(long, '__data_')
    : base + short.memberLocation + (member(strip(short.type), '__data_')?.memberLocation ?? NaN);
  if (isLong === null || size === null || !inMemory(memory, data, Math.min(size, MOST_ELEMENTS))) {
    return null;
  }
  const shown = memory.subarray(data, data + Math.min(size, MOST_ELEMENTS));
  return stringLiteral(shown, size > MOST_ELEMENTS);
}

const isString = (type) =>
  /^basic_string<char,/.test(type.name ?? '') && qualifiedName(type).startsWith('std::');

const isVector = (type) =>
  /^vector</.test(type.name ?? '') && qualifiedName(type).startsWith('std::');

// libc++'s std::vector, as the printer that gdb loads with the native C++ library shows one: its
// length and capacity, then its elements, each as it is shown alone, at most 200, never as a run.
// They lie from __begin_ to __end_, its storage runs on to __cap_, and their type is its template
// parameter _Tp. A vector of bool packs its elements in bits, and is not shown.
function vectorText(type, memory, address) {
  const element = type.children.find(
    ({ tag, name }) => tag === TAG.templateTypeParameter && name === '_Tp',
  )?.type;
  const size = sizeOf(element);
  if (!size || strip(element).encoding === ENCODING.boolean) return null;
  const [begin, end, storageEnd] = ['__begin_', '__end_', '__cap_'].map((name) => {
    const found = member(type, name);
    const pointer = strip(found?.type);
    if (pointer?.tag !== TAG.pointer) return null;
    const at = address + (found.memberLocation ?? NaN);
    const value = readInteger(memory, at, pointer.byteSize ?? 4, false);
    return value === null ? null : Number(value);
  });
  if ([begin, end, storageEnd].includes(null)) return null;
  const [length, capacity] = [end, storageEnd].map((last) => (last - begin) / size);
  if (!Number.isInteger(length) || !Number.isInteger(capacity) || length < 0 || capacity < length) {
    return null;
  }
  const pieces = [];
  for (let i = 0; i < Math.min(length, MOST_ELEMENTS); i++) {
    const text = valueText(element, memory, begin + i * size);
    if (text === null) return null;
    pieces.push(text);
  }
  const shown = `std::vector of length ${length}, capacity ${capacity}`;
  if (length === 0) return shown;
  return `${shown} = {${pieces.join(', ')}${length > MOST_ELEMENTS ? '...' : ''}}`;
}

function sizeOf(type) {
  const base = strip(type);
  if (base?.tag !== TAG.array) return base?.byteSize;
  return subrangeCounts(base).reduce((size, count) => size * count, sizeOf(base.type));
}

// An array's elements, the first dimension of COUNTS at a time; an array of char is a string.
function arrayText(element, counts, memory, address) {
  const [count, ...inner] = counts;
  const elementSize = inner.reduce((size, n) => size * n, sizeOf(element));
  const base = strip(element);
  if (inner.length === 0 && base?.tag === TAG.base && scalarKind(base) === 'char') {
    return inMemory(memory, address, count)
      ? stringLiteral(memory.subarray(address, address + count))
      : null;
  }
  const show = (at) =>
    inner.length > 0 ? arrayText(element, inner, memory, at) : valueText(element, memory, at);
  const same = (i, j) =>
    memory
      .subarray(address + i * elementSize, address + (i + 1) * elementSize)
      .every((byte, k) => byte === memory[address + j * elementSize + k]);
  const pieces = [];
  let shown = 0;
  let i = 0;
  for (; i < count && shown < MOST_ELEMENTS; i++) {
    const text = show(address + i * elementSize);
    if (text === null) return null;
    let run = 1;
    while (i + run < count && same(i, i + run)) run++;
    if (run > MOST_REPEATS) {
      pieces.push(`${text} <repeats ${run} times>`);
      i += run - 1;
      shown += MOST_REPEATS;
    } else {
      pieces.push(text);
      shown++;
    }
  }
  return `{${pieces.join(', ')}${i < count ? '...' : ''}}`;
}

// A struct or class of data members alone, no base, no static member and nothing virtual.
function structText(type, memory, address) {
  // A type that the program only declares (one of the library's, as std::ostream) has no members
  // to show.
  if (type.declaration || type.children.some(({ tag }) => tag === TAG.inheritance)) return null;
  const members = type.children.filter(({ tag }) => tag === TAG.member);
  if (members.some((m) => m.declaration || m.artificial || m.name === undefined)) return null;
  if (members.length === 0) return '{<No data fields>}';
  const fields = [];
  for (const m of members) {
    const base = strip(m.type);
    let text;
    if (m.bitSize !== undefined) {
      const offset = m.dataBitOffset;
      const isScalar = base?.tag === TAG.enumeration || base?.tag === TAG.base;
      text =
        offset === undefined || !isScalar
          ? null
          : scalarText(base, memory, address + Math.floor(offset / 8), m.bitSize, offset % 8);
    } else {
      text = valueText(m.type, memory, address + (m.memberLocation ?? NaN));
    }
    if (text === null) return null;
    fields.push(`${m.name} = ${text}`);
  }
  return `{${fields.join(', ')}}`;
}

// The address that a pointer or a reference of TYPE at ADDRESS holds, or null.
function addressIn(type, memory, address) {
  const value = readInteger(memory, address, type.byteSize ?? 4, false);
  return value === null ? null : Number(value);
}

// What a local pointer or reference points at, as TARGETS names the place (see targetsOf), or
// "elsewhere"; nothing for one inside an array or a struct, as gdb shows those.
const pointsAt = (targets, at, pointee) =>
  targets ? ` → ${targets(at, pointee) ?? 'elsewhere'}` : '';

// A pointer, as gdb prints one, its address in hex (to char, with the string there), and what it
// points at, but for a null one; a pointer to a function, as gdb prints one, with the function's
// name, where TARGETS can name it: what it holds in WebAssembly is a place in a table.
function pointerText(base, memory, address, targets) {
  const at = addressIn(base, memory, address);
  if (at === null) return null;
  const hex = `0x${at.toString(16)}`;
  if (at === 0) return hex;
  const pointee = strip(base.type);
  // A pointer to a function holds its place in the table, and is named by the function there.
  if (pointee?.tag === TAG.subroutine) {
    const name = targets?.functionAt?.(at);
    return name ? `${hex} <${name}>` : null;
  }
  if (pointee?.tag === TAG.base && scalarKind(pointee) === 'char') {
    if (!inMemory(memory, at, 1)) return null;
    const end = memory.indexOf(0, at);
    const last = Math.min(end < 0 ? memory.length : end, at + MOST_ELEMENTS);
    const text = stringLiteral(memory.subarray(at, last), end < 0 || end > last);
    const target = targets?.(at);
    return `${hex} ${text}${target ? ` → ${target}` : ''}`;
  }
  return hex + pointsAt(targets, at, base.type);
}

// A reference, as gdb lists one: the address it refers to, then the value there, and what that is.
function referenceText(base, memory, address, targets) {
  const at = addressIn(base, memory, address);
  if (at === null || at === 0) return null;
  const value = valueText(base.type, memory, at, targets);
  return value === null
    ? null
    : `@0x${at.toString(16)}: ${value}${pointsAt(targets, at, base.type)}`;
}

// The text of the value of TYPE at ADDRESS of MEMORY (the bytes of linear memory), as gdb prints
// it, or null where it is not shown. TARGETS names what a local pointer points at.
export function valueText(type, memory, address, targets = null) {
  const base = strip(type);
  if (!base) return null;
  switch (base.tag) {
    case TAG.base:
    case TAG.enumeration:
      return scalarText(base, memory, address);
    case TAG.array:
      return arrayText(base.type, subrangeCounts(base), memory, address);
    case TAG.structure:
    case TAG.class:
      if (isString(base)) return stringText(base, memory, address);
      if (isVector(base)) return vectorText(base, memory, address);
      return structText(base, memory, address);
    case TAG.pointer:
      return pointerText(base, memory, address, targets);
    case TAG.reference:
    case TAG.rvalueReference:
      return referenceText(base, memory, address, targets);
    default:
      return null;
  }
}

// What a place in memory is, among PLACES ({ name, owner, address, type }: the locals and
// parameters that are set, with the function they belong to, and the globals, which belong to
// none): "a in main", an element "marks[1] in main", a member "point.x in main", "count, a
// global"; or, among BLOCKS ({ number, address, size, freed }, those that the program allocated
// itself), an element of one by POINTEE, the type pointed at: "heap block 1[0]", "freed heap
// block 2[0]"; or null for anywhere else. Its functionAt(place) names the function at a place of
// the module's table, by FUNCTION_AT.
export function targetsOf(places, blocks = [], functionAt = () => null) {
  const targets = (address, pointee) => {
    for (const { name, owner, address: start, type } of places) {
      const size = sizeOf(type);
      if (!size || address < start || address >= start + size) continue;
      let label = name;
      let at = start;
      let inner = strip(type);
      // Down through arrays and members to the scalar, or whatever starts at the address.
      while (at !== address || inner?.tag === TAG.array) {
        if (inner?.tag === TAG.array) {
          const element = elementOf(inner);
          const index = Math.floor((address - at) / element.size);
          label += `[${index}]`;
          at += index * element.size;
          inner = strip(element.type);
        } else if (inner?.tag === TAG.structure || inner?.tag === TAG.class) {
          const found = inner.children.find(
            (m) =>
              m.tag === TAG.member &&
              m.memberLocation !== undefined &&
              address >= at + m.memberLocation &&
              address < at + m.memberLocation + (sizeOf(m.type) ?? 0),
          );
          if (!found) return null;
          label += `.${found.name}`;
          at += found.memberLocation;
          inner = strip(found.type);
        } else {
          return null;
        }
        if (at === address && inner?.tag !== TAG.array) break;
      }
      return owner ? `${label} in ${owner}` : `${label}, a global`;
    }
    // A block on the heap, the live ones first, as one freed may have held the same place: its
    // element that the pointer's type says.
    const block =
      blocks.find((b) => !b.freed && address >= b.address && address < b.address + b.size) ??
      blocks.findLast((b) => b.freed && address >= b.address && address < b.address + b.size);
    if (!block) return null;
    const size = sizeOf(pointee);
    const index = size ? `[${Math.floor((address - block.address) / size)}]` : '';
    return `${block.freed ? 'freed ' : ''}heap block ${block.number}${index}`;
  };
  targets.functionAt = functionAt;
  return targets;
}

// For the tests' evaluator: the type and size of an array's elements (an array of one
// dimension less, where it has more than one), and a struct's member by name.
export function elementOf(type) {
  const base = strip(type);
  if (base?.tag !== TAG.array) return null;
  const [, ...inner] = base.children.filter(({ tag }) => tag === TAG.subrange);
  const element =
    inner.length > 0 ? { tag: TAG.array, type: base.type, children: inner } : base.type;
  return { type: element, size: sizeOf(element) };
}

export function memberOf(type, name) {
  const base = strip(type);
  if (base?.tag !== TAG.structure && base?.tag !== TAG.class) return null;
  return member(base, name) ?? null;
}
