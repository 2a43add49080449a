// Runs one of the page's programs: the program itself, whose runtime the page loads at once, or a
// variant, whose module is imported the first time it is run. Each line it writes is passed on
// as it is written, as a console window shows it.

// The program's machine code is fetched (the page asks for it early) and compiled at once, while
// the runtime's script still loads; every run then starts from the compiled module.
const program = WebAssembly.compileStreaming(fetch('early-exit.wasm')).catch(() =>
  fetch('early-exit.wasm')
    .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(response.status)))
    .then((bytes) => WebAssembly.compile(bytes)),
);

const variants = new Map();

// The factory that starts a run of the program NAME ('' for the program itself).
function factoryFor(name) {
  if (!name) {
    if (typeof globalThis.createEarlyExit !== 'function') {
      return Promise.reject(new Error('early-exit.js did not load.'));
    }
    const instantiateWasm = (imports, receiveInstance) => {
      program
        .then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receiveInstance(instance));
      return {};
    };
    return Promise.resolve((options) =>
      globalThis.createEarlyExit({ ...options, instantiateWasm }),
    );
  }
  if (!variants.has(name)) {
    const loading = import(`./programs/${name}.js`).then((module) => module.default);
    // A failed load is tried afresh next time.
    loading.catch(() => variants.delete(name));
    variants.set(name, loading);
  }
  return variants.get(name);
}

// Runs the program NAME, calling onLine(line) for each line it writes; resolves to its exit
// status once it has ended.
export async function runProgram(name, onLine) {
  const factory = await factoryFor(name);
  await program;
  return new Promise((resolve, reject) => {
    factory({
      print: onLine,
      printErr: (line) => console.error(line),
      onExit: resolve,
      onAbort: (reason) => reject(new Error(String(reason))),
    }).catch(reject);
  });
}
