// The checks that Clang compiles into a program for the page (compile-options.js): before each
// operation that C++ leaves undefined where it goes wrong (a division by zero, an index past an
// array, a null pointer followed, a signed overflow...), the program tests it, and where it would
// go wrong calls one of these handlers instead, with where in the source it is and the values
// involved. Each handler ends the program there with a Fault that says what it did, in words.

// Ends a program at a fault: what it did (KIND, and WORDS, which say it to the learner) and the
// line of its source, null where the source is the library's.
export class Fault extends Error {
  constructor({ kind, words, line = null, column = null }) {
    super(words);
    Object.assign(this, { kind, words, line, column });
  }
}

// The handlers, as imports of a program whose memory is MEMORY() once it runs.
export function checkImports(memory) {
  const view = () => new DataView(memory().buffer);
  const u32 = (at) => view().getUint32(at >>> 0, true);
  const text = (at) => {
    const bytes = new Uint8Array(memory().buffer);
    let end = at >>> 0;
    while (bytes[end] !== 0) end++;
    return new TextDecoder().decode(bytes.subarray(at >>> 0, end));
  };
  // A place in the source: { file, line, column }, as the check's data holds it.
  const place = (at) => ({ file: text(u32(at)), line: u32(at + 4), column: u32(at + 8) });
  // A type as the check's data describes it: { name, integer, bits, signed }.
  const type = (at) => {
    const info = view().getUint16((at >>> 0) + 2, true);
    const integer = view().getUint16(at >>> 0, true) === 0;
    return {
      name: text(at + 4).replace(/^'|'$/g, ''),
      integer,
      bits: 1 << (info >> 1),
      signed: (info & 1) === 1,
    };
  };
  // An integer value of TYPE, passed in the handler's argument HANDLE: in it where it fits a
  // pointer, and at the address in it where it is wider.
  const value = (of, handle) => {
    if (!of.integer) return null;
    if (of.bits <= 32) return of.signed ? BigInt(handle | 0) : BigInt(handle >>> 0);
    const low = view().getBigUint64(handle >>> 0, true);
    if (of.bits === 64) return of.signed ? BigInt.asIntN(64, low) : low;
    const high = view().getBigUint64((handle >>> 0) + 8, true);
    const whole = (high << 64n) | low;
    return of.signed ? BigInt.asIntN(128, whole) : whole;
  };
  // Ends the program at the check whose data is at DATA, having done what WORDS say.
  const end = (kind, data, words) => {
    const { file, line, column } = place(data);
    const own = file === 'src/main.cpp';
    throw new Fault({ kind, words, line: own ? line : null, column: own ? column : null });
  };
  const overflow = (sign) => (data, left, right) => {
    const of = type(u32(data + 12));
    end(
      'overflow',
      data,
      `${value(of, left)} ${sign} ${value(of, right)} is too large for ${of.name}, and it overflowed`,
    );
  };

  const handlers = {
    add_overflow: overflow('+'),
    sub_overflow: overflow('-'),
    mul_overflow: overflow('*'),
    negate_overflow: (data, old) => {
      const of = type(u32(data + 12));
      end('overflow', data, `-(${value(of, old)}) is too large for ${of.name}, and it overflowed`);
    },
    divrem_overflow: (data, left, right) => {
      const of = type(u32(data + 12));
      if (of.integer && value(of, right) === 0n) {
        end('divide-by-zero', data, 'it divided an integer by zero');
      }
      end(
        'overflow',
        data,
        `${value(of, left)} / ${value(of, right)} is too large for ${of.name}, and it overflowed`,
      );
    },
    shift_out_of_bounds: (data, left, right) => {
      const leftType = type(u32(data + 12));
      const rightType = type(u32(data + 16));
      const by = value(rightType, right);
      const what = value(leftType, left);
      const words =
        by < 0n
          ? `it shifted by ${by}, a negative number of bits`
          : by >= BigInt(leftType.bits)
            ? `it shifted ${leftType.name} by ${by} bits, and ${leftType.name} has ${leftType.bits}`
            : what < 0n
              ? `it shifted ${what}, a negative number, to the left`
              : `${what} << ${by} is too large for ${leftType.name}`;
      end('shift', data, words);
    },
    out_of_bounds: (data, index) => {
      const array = type(u32(data + 12));
      const at = value(type(u32(data + 16)), index);
      const length = /\[(\d+)\]$/.exec(array.name)?.[1];
      end(
        'index',
        data,
        length === undefined
          ? `it used index ${at}, outside its array (${array.name})`
          : `it used index ${at} of an array of ${length} (${array.name}), whose indexes run from 0 to ${length - 1}`,
      );
    },
    type_mismatch_v1: (data, pointer) => {
      const of = type(u32(data + 12)).name;
      end(
        pointer === 0 ? 'null' : 'pointer',
        data,
        pointer === 0
          ? `it used a null pointer, as if it pointed at ${of}`
          : `it used a pointer that does not point at ${of} as it should`,
      );
    },
    alignment_assumption: (data) =>
      end('pointer', data, 'it used a pointer that does not point where it was said to'),
    vla_bound_not_positive: (data, bound) =>
      end('array-size', data, `it made an array of ${value(type(u32(data + 12)), bound)} elements`),
    float_cast_overflow: (data) => {
      const to = type(u32(data + 16)).name;
      end(
        'conversion',
        data,
        `it converted a floating-point number that ${to} cannot hold to ${to}`,
      );
    },
    load_invalid_value: (data) => {
      const of = type(u32(data + 12)).name;
      end(
        'invalid-value',
        data,
        `it read a ${of} that holds no value of ${of}, as one never set may`,
      );
    },
    invalid_builtin: (data) =>
      end('invalid-value', data, 'it counted the bits of zero, which has no answer'),
    nonnull_arg: (data) =>
      end('null', data, 'it passed a null pointer where the function needs a pointer to something'),
    nonnull_return_v1: (data, location) =>
      end('null', location, 'a function returned a null pointer where it must not'),
    pointer_overflow: (data) => end('pointer', data, 'it moved a pointer past the end of memory'),
    builtin_unreachable: (data) =>
      end('unreachable', data, 'it reached a place that the program says it never reaches'),
    missing_return: (data) =>
      end(
        'missing-return',
        data,
        'it reached the end of a function that returns a value, without a return',
      ),
  };
  return Object.fromEntries(
    Object.entries(handlers).map(([name, handler]) => [importName(name), handler]),
  );
}

// The name that a program imports a handler by: each check that ends the program has its own,
// which ends in _abort, and the two checks that always end it have theirs without.
const importName = (name) =>
  ['builtin_unreachable', 'missing_return'].includes(name)
    ? `__ubsan_handle_${name}`
    : `__ubsan_handle_${name}_abort`;

// The handlers' names, as the program imports them, and as the linker is told to let them be
// imported; the handlers read a program's memory only once they are called.
export const checkHandlers = Object.keys(checkImports(() => null));
