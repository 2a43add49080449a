// What a program that the engine stopped (a trap of WebAssembly, or its stack used up) did, in
// the program's own terms, and at which line of its source, as a debugger names the frame where
// a program stopped: from the calls on the stack when it stopped, the functions' names and the
// line tables that the program was compiled with.
import { Fault } from '../checks.js';
import { readPlaces } from '../stepping/dwarf.js';
import { SECTION, functionNames, readSections } from '../stepping/wasm-module.js';

// The calls on the stack of ERROR (or of the trap that it was made from), innermost first:
// { func, offset }, the function's index and the offset in the module of the instruction that
// stopped, or of the call, for the callers.
function framesOf(error) {
  if (error?.cause instanceof Error) return framesOf(error.cause);
  return Array.from(
    String(error?.stack ?? '').matchAll(/wasm-function\[(\d+)\]:0x([0-9a-f]+)/g),
    ([, func, offset]) => ({
      func: Number(func),
      offset: parseInt(offset, 16),
    }),
  );
}

// What the program did, by the engine's message and the functions it was in.
function whatItDid(message, called) {
  if (/call stack/i.test(message)) {
    return ['stack', 'its calls went too deep, as an endless recursion does'];
  }
  if (/divide by zero|remainder by zero/.test(message)) {
    return ['divide-by-zero', 'it divided an integer by zero'];
  }
  if (/integer overflow/.test(message)) {
    return ['overflow', 'an integer division overflowed, as the smallest int divided by -1 does'];
  }
  if (/memory access out of bounds/.test(message)) {
    return ['memory', 'it used memory outside what it has, through a pointer or an index'];
  }
  if (/unrepresentable/.test(message)) {
    return ['conversion', 'it converted a floating-point number too large for its integer type'];
  }
  if (/unreachable/.test(message) && called('abort')) {
    if (called('__assert_fail')) return ['assert', 'an assert failed, as the message above says'];
    if (called('__throw_out_of_range')) {
      return [
        'out-of-range',
        'it asked the C++ library for an element out of range, as at() checks',
      ];
    }
    if (called('__libcpp_verbose_abort')) {
      return ['library', 'the C++ library found it used wrongly, as the message above says'];
    }
    return ['abort', 'it called abort()'];
  }
  return ['undefined', 'it did something that C++ leaves undefined'];
}

// The Fault of a program, the module's BYTES (or null, where they are not at hand, and the fault
// has no line), that ERROR stopped.
export function findFault(error, bytes) {
  const sections = bytes ? readSections(bytes) : [];
  const names = functionNames(bytes, sections);
  const frames = framesOf(error);
  const called = (name) => frames.some(({ func }) => names.get(func)?.includes(name));
  const [kind, words] = whatItDid(String(error?.message ?? error), called);
  let line = null;
  let column = null;
  const debug = Object.fromEntries(
    sections
      .filter(({ name }) => name?.startsWith('.debug_'))
      .map(({ name, contents, end }) => [name, bytes.subarray(contents, end)]),
  );
  const code = sections.find(({ id }) => id === SECTION.code);
  if (code && debug['.debug_line']) {
    const placeOf = readPlaces(debug);
    // Calls that went too deep stand at the call that went one too far, past the function that it
    // called and that could not start.
    const from = kind === 'stack' ? 1 : 0;
    for (const { offset } of frames.slice(from)) {
      const place = placeOf(offset - code.contents);
      if (place) {
        ({ line, column } = place);
        break;
      }
    }
  }
  return new Fault({ kind, words, line, column });
}
