// Runs the program and shows what it writes, line by line, as a console window would.
'use strict';

const output = document.getElementById('output');
const status = document.getElementById('status');
const runAgain = document.getElementById('run-again');

// The program's machine code is fetched (the page asks for it early) and compiled at once, while
// the runtime's script still loads; every run then starts from the compiled module.
const program = WebAssembly.compileStreaming(fetch('early-exit.wasm')).catch(() =>
  fetch('early-exit.wasm')
    .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(response.status)))
    .then((bytes) => WebAssembly.compile(bytes)),
);

function cannotLoad(error) {
  status.textContent = `The program could not be loaded: ${error}`;
}

function run() {
  output.textContent = '';
  status.textContent = 'Running…';
  runAgain.hidden = true;
  if (typeof createEarlyExit !== 'function') {
    cannotLoad('early-exit.js did not load.');
    return;
  }
  createEarlyExit({
    instantiateWasm: (imports, receiveInstance) => {
      program
        .then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receiveInstance(instance), cannotLoad);
      return {};
    },
    print: (line) => output.append(line + '\n'),
    printErr: (line) => console.error(line),
    onExit: (exitStatus) => {
      status.textContent = `The program ended with exit status ${exitStatus}.`;
      runAgain.hidden = false;
    },
  }).catch(cannotLoad);
}

runAgain.addEventListener('click', run);
// The deferred scripts, this one first, have all run by then.
document.addEventListener('DOMContentLoaded', run);

// The editor and the in-tab compiler load only when asked for, or when a link holds code to edit.
function openEditor(options) {
  import('./editor.js')
    .then((editor) => editor.open(options))
    .catch((error) => {
      status.textContent = `The editor could not be loaded: ${error}`;
    });
}
document.getElementById('edit').addEventListener('click', () => openEditor());
if (location.hash.startsWith('#code=')) openEditor({ focus: false });
