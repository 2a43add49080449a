// Runs a program that the page compiled, away from the page, so that a program that never ends
// cannot stop the page: the page ends this worker when its time is up or the learner says Stop.
import { Fault } from './checks.js';
import { runProgram } from './wasi.js';

// Writes reach the page in batches of what the program wrote since the last one: at once when a
// write ends a line, as a console shows each line once it is written (the output limit bounds how
// many lines there are), and otherwise a few times a second at most, so that a program writing
// without end, a byte at a time, cannot flood the page with messages.
let pending = [];
let lastSent = -Infinity;
function send(force = false) {
  if (pending.length > 0 && (force || performance.now() - lastSent > 50)) {
    postMessage({ kind: 'output', chunks: pending });
    pending = [];
    lastSent = performance.now();
  }
}

// What stopped a program, in its own terms: a check's Fault as it stands, or a trap named and
// placed from the module's BYTES, where it came as bytes, by a finder that is fetched only then.
async function faultOf(error, bytes) {
  if (error instanceof Fault) return error;
  const { findFault } = await import('./find-fault.js');
  return findFault(error, bytes);
}

// The program comes compiled, or as the bytes of its module, with the text of its standard input.
onmessage = async ({ data: { program, maxLines, maxBytes, input = '' } }) => {
  const decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
  try {
    const module =
      program instanceof WebAssembly.Module ? program : new WebAssembly.Module(program);
    const result = runProgram(module, {
      write: (fd, bytes) => {
        // One piece of text for each run of writes to the same stream, not one for each write.
        const text = decoders[fd].decode(bytes, { stream: true });
        const last = pending.at(-1);
        if (last?.fd === fd) last.text += text;
        else pending.push({ fd, text });
        send(bytes.includes(10));
      },
      setTitle: (title) => {
        postMessage({ kind: 'title', title });
        return true;
      },
      maxLines,
      maxBytes,
      input,
    });
    send(true);
    postMessage({ kind: 'ended', ...result });
  } catch (error) {
    send(true);
    const { kind, words, line, column } = await faultOf(
      error,
      program instanceof WebAssembly.Module ? null : program,
    );
    postMessage({ kind: 'crashed', fault: { kind, words, line, column } });
  }
};
