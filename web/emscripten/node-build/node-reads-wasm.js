// Node's fetch takes URLs only, so under Node the program's .wasm is read from beside this
// script instead of fetched; a browser fetches it as usual.
if (typeof process === 'object' && typeof require === 'function') {
  const wasm = require('path').join(__dirname, 'early-exit.wasm');
  Module.wasmBinary = require('fs').readFileSync(wasm);
}
