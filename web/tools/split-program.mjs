// Splits the page's build of the program in two: the part that a run of it reaches, which the
// page carries in itself, and the rest (the standard library's other locale facets, input,
// floating point, time and money), which the page fetches only when a run asks for it.
// wasm-split, from Binaryen, does the splitting. First it instruments the program, which is run
// here once under Node with the page's own runtime, to record which functions the run calls;
// then it splits the program along that record.
//   node split-program.mjs [--part-of-no-run] WASM-SPLIT RUNTIME.js PROGRAM.wasm PART.wasm REST.wasm
// With --part-of-no-run, the record is of an instance that ran nothing, so the part holds none of
// the code that a run reaches: the page's test of fetching the rest runs with such a part.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInThisContext } from 'node:vm';

const args = process.argv.slice(2);
const noRun = args[0] === '--part-of-no-run';
const [wasmSplit, runtime, program, part, rest] = noRun ? args.slice(1) : args;
// The part gives the rest its stack pointer, a mutable global, which every browser can share.
const split = (...options) => execFileSync(wasmSplit, ['--enable-mutable-globals', ...options]);

// Runs the program as the page does, with the page's runtime and a title to set, and returns
// the instance it ran in.
function runAsThePageDoes(module) {
  globalThis.document = { title: '' };
  runInThisContext(readFileSync(runtime, 'utf8'));
  let instance = null;
  const { Instance } = WebAssembly;
  WebAssembly.Instance = class extends Instance {
    constructor(...options) {
      super(...options);
      instance ??= this;
    }
  };
  const lines = [];
  let exitStatus = null;
  globalThis.createEarlyExit({
    wasm: module,
    print: (line) => lines.push(line),
    printErr: (line) => console.error(line),
    onExit: (status) => {
      exitStatus = status;
    },
  });
  if (exitStatus !== 0 || lines.length !== 6) {
    throw new Error(`the program's run wrote ${lines.length} lines and ended with ${exitStatus}`);
  }
  return instance;
}

// An instance on which nothing runs: none of its imports is ever called.
function instanceOnly(module) {
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = () => {
      throw new Error(`${from}.${name} was called`);
    };
  }
  return new WebAssembly.Instance(module, imports);
}

const work = mkdtempSync(join(tmpdir(), 'split-program-'));
try {
  const instrumented = join(work, 'instrumented.wasm');
  split('--instrument', program, '-o', instrumented);
  const module = new WebAssembly.Module(readFileSync(instrumented));
  const instance = noRun ? instanceOnly(module) : runAsThePageDoes(module);

  // The record goes at the top of the program's memory, which the run has finished with.
  const memory = Object.values(instance.exports).find(
    (value) => value instanceof WebAssembly.Memory,
  );
  const room = 1 << 16;
  const at = memory.buffer.byteLength - room;
  const size = instance.exports.__write_profile(at, room);
  const profile = join(work, 'profile');
  writeFileSync(profile, new Uint8Array(memory.buffer, at, size));

  split(program, `--profile=${profile}`, '-o1', part, '-o2', rest);
} finally {
  rmSync(work, { recursive: true, force: true });
}
