// The little of WASI that a console program compiled in the page needs: standard output and
// standard error, which are a console, its name as its one argument, no environment, standard
// input from a text that the page gives, the clock and an exit status. Every other call fails
// with ENOSYS, so nothing reaches past the tab. Besides, the handlers of the checks that the
// program was compiled with, which end it where it would do something that C++ leaves undefined.
import { checkImports } from './checks.js';

const ESUCCESS = 0;
const EBADF = 8;
const ENOSYS = 52;
const ESPIPE = 70;
const CHARACTER_DEVICE = 2;
// Every right but seeking and telling, which a console does not have: wasi-libc takes a character
// device without them for a terminal, and buffers what the program writes to it line by line, as
// a terminal's C library does, so that each line reaches the page once it is written.
const RIGHT_TO_SEEK = 1n << 2n;
const RIGHT_TO_TELL = 1n << 5n;
const CONSOLE_RIGHTS = 0xffffffffn & ~(RIGHT_TO_SEEK | RIGHT_TO_TELL);
// The program's name, its argv[0], as a console shows it when the program is run there.
const PROGRAM_NAME = new TextEncoder().encode('early-exit\0');

// Thrown through the program's stack to end it: by proc_exit with its status, or by a limit.
export class ProgramEnded extends Error {
  constructor(status, stoppedBy = null) {
    super(stoppedBy ?? `exit status ${status}`);
    this.status = status;
    this.stoppedBy = stoppedBy;
  }
}

// Runs the compiled `module` to its end and returns { status, stoppedBy, readInput }, readInput
// saying whether it read standard input while given none; a check that fails throws its Fault
// (checks.js), and a trap its WebAssembly.RuntimeError. `input` is the text of its standard
// input, which it reads as UTF-8, and then finds the end. `write(fd, bytes)` receives each write
// to fd 1 or 2, `setTitle(text)` sets the tab's title and says whether it did, and the run is
// stopped, with the writes so far kept, once it has written more than `maxLines` lines or
// `maxBytes` bytes.
// `extraImports(memory)`, where given, adds modules of imports of its own to the program's (the
// stepper's, which the program calls to say where it is), `memory()` its memory once it runs.
export function runProgram(
  module,
  { write, setTitle = () => false, maxLines, maxBytes, input = '', extraImports = () => ({}) },
) {
  let memory;
  let lines = 0;
  let bytes = 0;
  let readInput = false;
  const inputBytes = new TextEncoder().encode(input);
  let inputRead = 0;
  const view = () => new DataView(memory.buffer);
  const bytesAt = (pointer, length) => new Uint8Array(memory.buffer, pointer, length);

  // Passes on what fits the limits, then stops the program if it went past them: at the first
  // byte after its last line or its last byte allowed, so that it may write exactly that much.
  function writeWithinLimits(fd, data) {
    let end = lines >= maxLines ? 0 : Math.min(data.length, maxBytes - bytes);
    for (let i = 0; i < end; i++) {
      if (data[i] === 10 && ++lines === maxLines) {
        end = i + 1;
      }
    }
    bytes += end;
    if (end > 0) write(fd, data.slice(0, end));
    if (end < data.length) {
      throw new ProgramEnded(null, lines >= maxLines ? 'lines' : 'bytes');
    }
  }

  const wasi = {
    args_sizes_get: (count, size) => {
      view().setUint32(count, 1, true);
      view().setUint32(size, PROGRAM_NAME.length, true);
      return ESUCCESS;
    },
    args_get: (argv, buffer) => {
      view().setUint32(argv, buffer, true);
      bytesAt(buffer, PROGRAM_NAME.length).set(PROGRAM_NAME);
      return ESUCCESS;
    },
    environ_sizes_get: (count, size) => {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return ESUCCESS;
    },
    environ_get: () => ESUCCESS,
    fd_write: (fd, iovs, iovCount, written) => {
      if (fd !== 1 && fd !== 2) return EBADF;
      // One write, however many pieces it gathers: the C library hands over a line and what was
      // buffered before it together.
      const pieces = [];
      for (let i = 0; i < iovCount; i++) {
        const pointer = view().getUint32(iovs + 8 * i, true);
        const length = view().getUint32(iovs + 8 * i + 4, true);
        pieces.push(bytesAt(pointer, length));
      }
      const data = new Uint8Array(pieces.reduce((total, piece) => total + piece.length, 0));
      let offset = 0;
      for (const piece of pieces) {
        data.set(piece, offset);
        offset += piece.length;
      }
      writeWithinLimits(fd, data);
      view().setUint32(written, data.length, true);
      return ESUCCESS;
    },
    fd_read: (fd, iovs, iovCount, read) => {
      if (fd !== 0) return EBADF;
      if (inputBytes.length === 0) readInput = true;
      // As much as the pieces hold, from where the last read ended; none once all has been read.
      const start = inputRead;
      for (let i = 0; i < iovCount && inputRead < inputBytes.length; i++) {
        const pointer = view().getUint32(iovs + 8 * i, true);
        const length = view().getUint32(iovs + 8 * i + 4, true);
        const piece = inputBytes.subarray(inputRead, inputRead + length);
        bytesAt(pointer, piece.length).set(piece);
        inputRead += piece.length;
      }
      view().setUint32(read, inputRead - start, true);
      return ESUCCESS;
    },
    fd_fdstat_get: (fd, stat) => {
      if (fd > 2) return EBADF;
      bytesAt(stat, 24).fill(0);
      view().setUint8(stat, CHARACTER_DEVICE);
      view().setBigUint64(stat + 8, CONSOLE_RIGHTS, true);
      view().setBigUint64(stat + 16, CONSOLE_RIGHTS, true);
      return ESUCCESS;
    },
    fd_close: (fd) => (fd > 2 ? EBADF : ESUCCESS),
    fd_seek: (fd) => (fd > 2 ? EBADF : ESPIPE),
    fd_prestat_get: () => EBADF,
    fd_prestat_dir_name: () => EBADF,
    clock_time_get: (id, precision, time) => {
      const now = id === 0 ? Date.now() * 1e6 : performance.now() * 1e6;
      view().setBigUint64(time, BigInt(Math.round(now)), true);
      return ESUCCESS;
    },
    proc_exit: (status) => {
      throw new ProgramEnded(status);
    },
  };

  const imports = {
    wasi_snapshot_preview1: {},
    early_exit: {},
    env: checkImports(() => memory),
    ...extraImports(() => memory),
  };
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    if (from === 'wasi_snapshot_preview1') {
      imports[from][name] = wasi[name] ?? (() => ENOSYS);
    }
  }
  imports.early_exit.set_title = (pointer, length) =>
    setTitle(new TextDecoder().decode(bytesAt(pointer, length))) ? 1 : 0;

  const instance = new WebAssembly.Instance(module, imports);
  memory = instance.exports.memory;
  try {
    instance.exports._start();
    return { status: 0, stoppedBy: null, readInput };
  } catch (error) {
    if (!(error instanceof ProgramEnded)) {
      // The stack lies at the bottom of memory: a pointer past its bottom is calls gone too deep.
      const stack = instance.exports.__stack_pointer;
      if (error instanceof WebAssembly.RuntimeError && stack?.value < 0) {
        throw new WebAssembly.RuntimeError('call stack exhausted', { cause: error });
      }
      throw error;
    }
    return { status: error.status, stoppedBy: error.stoppedBy, readInput };
  }
}
