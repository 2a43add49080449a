// Finds what the test of an `if` or a `while` comes to at a stop, as gdb's evaluator would: C's
// integer and bool expressions over main's locals, with C's promotions and conversions at the
// sizes WebAssembly gives the types (int and long 32 bits, long long 64). Anything else (a
// floating value, a call, a global, an assignment, a string) cannot be evaluated, and the stop
// then says nothing of its test rather than guess.
import { elementOf, integerAt, memberOf } from './values.js';

class CannotEvaluate extends Error {}
const fail = () => {
  throw new CannotEvaluate();
};

// The names that a condition uses, as the recorder under gdb finds them.
export const namesIn = (text) => text.match(/[A-Za-z_]\w*/g) ?? [];

const TOKEN =
  /\s*(?:(0[xX][\da-fA-F]+|0[bB][01]+|\d+)([uUlL]*)(?![\w.])|'(\\(?:[0-7]{1,3}|x[\da-fA-F]+|.)|[^'\\])'|([A-Za-z_]\w*)|(<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%<>&|^!~()[\].]))/y;
const ESCAPES = { n: 10, t: 9, r: 13, a: 7, b: 8, f: 12, v: 11, 0: 0 };

function tokenize(text) {
  const tokens = [];
  TOKEN.lastIndex = 0;
  while (TOKEN.lastIndex < text.length) {
    const start = TOKEN.lastIndex;
    const match = TOKEN.exec(text);
    if (!match) {
      if (/^\s*$/.test(text.slice(start))) break;
      fail();
    }
    const [, digits, suffix, character, name, operator] = match;
    if (digits !== undefined) tokens.push({ number: literal(digits, suffix.toLowerCase()) });
    else if (character !== undefined) tokens.push({ number: charValue(character) });
    else if (name !== undefined) tokens.push({ name });
    else tokens.push({ operator });
  }
  return tokens;
}

const integer = (value, size, unsigned, bool = false) => ({ value, size, unsigned, bool });
const fits = (value, size, unsigned) =>
  unsigned ? BigInt.asUintN(size * 8, value) === value : BigInt.asIntN(size * 8, value) === value;

// A literal takes the first type that holds it, as C says: a decimal one only signed types
// unless `u` says so.
function literal(digits, suffix) {
  const value = BigInt(digits.length > 1 && /^0\d/.test(digits) ? `0o${digits.slice(1)}` : digits);
  const decimal = /^\d/.test(digits) && !/^0./.test(digits);
  const unsigned = suffix.includes('u');
  const candidates = [
    [4, false],
    [4, true],
    [8, false],
    [8, true],
  ].filter(([size, isUnsigned]) => {
    if (suffix.includes('ll') && size < 8) return false;
    if (unsigned) return isUnsigned;
    return !(decimal && isUnsigned);
  });
  const found = candidates.find(([size, isUnsigned]) => fits(value, size, isUnsigned));
  return found ? integer(value, ...found) : fail();
}

function charValue(text) {
  if (text[0] !== '\\')
    return text.length === 1 && text < '\x80'
      ? integer(BigInt(text.charCodeAt(0)), 1, false)
      : fail();
  const escape = text.slice(1);
  let code;
  if (/^[0-7]+$/.test(escape)) code = parseInt(escape, 8);
  else if (escape[0] === 'x') code = parseInt(escape.slice(1), 16);
  else code = ESCAPES[escape] ?? (escape.length === 1 ? escape.charCodeAt(0) : fail());
  return integer(BigInt.asIntN(8, BigInt(code)), 1, false);
}

// C's integral promotion, and the type that two operands are converted to.
const promote = (a) => (a.size < 4 ? integer(a.value, 4, false) : a);
function common(a, b) {
  [a, b] = [promote(a), promote(b)];
  const size = Math.max(a.size, b.size);
  const unsigned = (a.size === size && a.unsigned) || (b.size === size && b.unsigned);
  const convert = (x) => integer(wrap(x.value, size, unsigned), size, unsigned);
  return [convert(a), convert(b)];
}
const wrap = (value, size, unsigned) =>
  unsigned ? BigInt.asUintN(size * 8, value) : BigInt.asIntN(size * 8, value);
const truth = (value) => integer(value ? 1n : 0n, 1, true, true);

const ARITHMETIC = {
  '*': (a, b) => a * b,
  '/': (a, b) => (b === 0n ? fail() : a / b),
  '%': (a, b) => (b === 0n ? fail() : a % b),
  '+': (a, b) => a + b,
  '-': (a, b) => a - b,
  '&': (a, b) => a & b,
  '^': (a, b) => a ^ b,
  '|': (a, b) => a | b,
};
const COMPARISONS = {
  '<': (a, b) => a < b,
  '>': (a, b) => a > b,
  '<=': (a, b) => a <= b,
  '>=': (a, b) => a >= b,
  '==': (a, b) => a === b,
  '!=': (a, b) => a !== b,
};
// From the loosest binding to the tightest.
const LEVELS = [['||'], ['&&'], ['|'], ['^'], ['&'], ['==', '!='], ['<', '>', '<=', '>=']];
LEVELS.push(['<<', '>>'], ['+', '-'], ['*', '/', '%']);

function binary(operator, left, right) {
  if (operator === '<<' || operator === '>>') {
    const [a, count] = [promote(left), promote(right)];
    if (count.value < 0n || count.value >= BigInt(a.size * 8)) fail();
    const shifted = operator === '<<' ? a.value << count.value : a.value >> count.value;
    return integer(wrap(shifted, a.size, a.unsigned), a.size, a.unsigned);
  }
  const [a, b] = common(left, right);
  if (COMPARISONS[operator]) return truth(COMPARISONS[operator](a.value, b.value));
  return integer(
    wrap(ARITHMETIC[operator](a.value, b.value), a.size, a.unsigned),
    a.size,
    a.unsigned,
  );
}

// Parses TEXT into a tree of closures, each giving its value when called, so that && and || can
// leave their right side unevaluated, as C does, once every name in it is known to be a local.
function parse(tokens, lookup, memory) {
  let at = 0;
  const peek = () => tokens[at]?.operator;
  const expect = (operator) => (tokens[at++]?.operator === operator ? null : fail());

  function primary() {
    const token = tokens[at++] ?? fail();
    if (token.number) return () => token.number;
    if (token.operator === '(') {
      const inner = expression();
      expect(')');
      return inner;
    }
    if (token.name === 'true' || token.name === 'false') return () => truth(token.name === 'true');
    if (token.name === undefined) fail();
    // A local, a member of one or an element of one: its type is known now, its address only
    // once the index in it is evaluated.
    const local = lookup(token.name) ?? fail();
    if (local.constant) return () => local.constant;
    let type = local.type;
    let address = () => local.address;
    let bits = {};
    while (peek() === '[' || peek() === '.') {
      const outer = address;
      if (tokens[at++].operator === '.') {
        const found = memberOf(type, tokens[at++]?.name) ?? fail();
        const offset =
          found.bitSize === undefined ? found.memberLocation : found.dataBitOffset >> 3;
        address = () => outer() + offset;
        type = found.type;
        bits = { bitSize: found.bitSize, bitOffset: found.dataBitOffset & 7 };
      } else {
        const array = elementOf(type) ?? fail();
        const index = expression();
        expect(']');
        address = () => outer() + Number(index().value) * array.size;
        type = array.type;
        bits = {};
      }
    }
    return () => integerAt(type, memory(), address(), bits.bitSize, bits.bitOffset) ?? fail();
  }

  function unary() {
    const operator = peek();
    if (!['!', '~', '-', '+'].includes(operator)) return primary();
    at++;
    const operand = unary();
    return () => {
      const value = promote(operand());
      if (operator === '!') return truth(value.value === 0n);
      const result =
        operator === '~' ? ~value.value : operator === '-' ? -value.value : value.value;
      return integer(wrap(result, value.size, value.unsigned), value.size, value.unsigned);
    };
  }

  function level(index) {
    if (index === LEVELS.length) return unary();
    let left = level(index + 1);
    while (LEVELS[index].includes(peek())) {
      const operator = tokens[at++].operator;
      const [first, second] = [left, level(index + 1)];
      if (operator === '&&') left = () => truth(first().value !== 0n && second().value !== 0n);
      else if (operator === '||') left = () => truth(first().value !== 0n || second().value !== 0n);
      else left = () => binary(operator, first(), second());
    }
    return left;
  }

  function expression() {
    return level(0);
  }

  const whole = expression();
  if (at !== tokens.length) fail();
  return whole;
}

// What the condition TEXT comes to, true or false, with LOOKUP(name) giving a local's
// { type, address }, an enumerator's { constant } (an integer), or nothing for a name that is
// neither, or a local that cannot be read, and MEMORY() the bytes of linear memory; null where it
// cannot be evaluated.
export function evaluate(text, lookup, memory) {
  try {
    return parse(tokenize(text), lookup, memory)().value !== 0n;
  } catch (error) {
    if (error instanceof CannotEvaluate) return null;
    throw error;
  }
}
