// Runs one of the page's programs: the program itself, from the modules that the page's start-up
// script compiled (window.earlyExit), or a variant, whose module is imported the first time it is
// run. Each line it writes is passed on as it is written, as a console window shows it.

const variants = new Map();

// The factory that starts a run of the program NAME ('' for the program itself).
function factoryFor(name) {
  if (!name) {
    const { earlyExit } = globalThis;
    if (!earlyExit) return Promise.reject(new Error('the start-up script did not set it up.'));
    return Promise.resolve((options) => Promise.resolve(earlyExit.run(options)));
  }
  if (!variants.has(name)) {
    const loading = import(new URL(`programs/${name}.js`, import.meta.url).href).then(
      (module) => module.default,
    );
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
  return new Promise((resolve, reject) => {
    factory({
      print: onLine,
      printErr: (line) => console.error(line),
      onExit: resolve,
      onAbort: (reason) => reject(new Error(String(reason))),
    }).catch(reject);
  });
}
