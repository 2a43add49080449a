// Runs a program that the page compiled, away from the page, so that a program that never ends
// cannot stop the page: the page ends this worker when its time is up or the learner says Stop.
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

// The program comes compiled, or as the bytes of its module.
onmessage = ({ data: { program, maxLines, maxBytes } }) => {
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
    });
    send(true);
    postMessage({ kind: 'ended', ...result });
  } catch (error) {
    send(true);
    postMessage({
      kind: 'crashed',
      message: error instanceof Error ? error.message : String(error),
    });
  }
};
