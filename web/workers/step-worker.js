// Records, away from the page, the trace of a program that the page compiled to be stepped
// through (compile-options.js, `debug`): the page sends the module's bytes, the source of its
// main, which lets each stop say what its test finds, and the text of its standard input, and
// ends this worker when its time is up.
import { recordTrace } from './stepping/record-trace.js';

onmessage = ({ data: { wasm, source = null, input = '' } }) => {
  try {
    postMessage({ kind: 'recorded', trace: recordTrace(wasm, { source, input }) });
  } catch (error) {
    postMessage({
      kind: 'failed',
      message: error instanceof Error ? error.message : String(error),
    });
  }
};
