// Compiles the learner's program with Clang and LLD, themselves WebAssembly, away from the page, in
// the tab's way (compileInSteps in compile-options.js): Clang's compiler proper and the linker run
// directly, with the arguments that the driver gave for them when the site was built; the program
// is linked with the stand-in's object made then; and a program that begins with the lines of the
// original's preamble is compiled with the header made from them then. A program that begins with
// any other lines of includes is compiled without a header the first time, and this worker makes
// one from them once it has answered, for the compiles after; as it does for the programs to be
// stepped through.
//
// The compiler's files, and those parts, are fetched on the first message and kept, as they
// arrive, in the cache that the page names, the offline worker's, which keeps one build's; on a
// later visit they are read from there, the compiler's modules through the offline worker, and
// the browser has kept with them the machine code that it compiled them into, which spares most
// of the compiler's start. The compiler stays in this worker from one compile to the next, with a
// fresh instance of it made ahead for each run of a tool.
//
// Each message is { source, debug, cacheName, served }, debug for a program to step through,
// cacheName the cache's name and served whether the offline worker answers this worker's
// requests; or { warmUp: true, cacheName, served }. Each is answered once the one before it has
// been: with 'progress' while the compiler is fetched, 'diagnostics' (Clang's messages, where it
// had any), and 'compiled' or 'failed'; once all the compiler's files are kept, with 'kept'; and
// once a preamble that a compile found missing is made, with 'preamble made'.
// A warm-up compiles the original, unseen, to have the compiler's code compiled and run once
// before a compile is asked for, and is answered with 'warm'.
import {
  Environment,
  Exit,
  directoryFromTree,
  directoryIntoTree,
  instantiate,
  unpackTarFilesystem,
  version,
} from './compiler/bundle.js';
import {
  checkFiles,
  compileInSteps,
  driverCommands,
  headerSourceOf,
  preambleName,
  standInName,
  stepFiles,
  titleFiles,
} from './compile-options.js';
import { growWritesInPlace } from './growing-writes.js';

// The files that the tools write grow into room kept for them, not copied whole at each write.
growWritesInPlace(Environment);

const site = new URL('.', import.meta.url);
const coreModules = ['llvm.core.wasm', 'llvm.core2.wasm', 'llvm.core3.wasm', 'llvm.core4.wasm'];

async function fetchText(address) {
  const response = await fetch(new URL(address, site));
  if (!response.ok) throw new Error(`${address} could not be fetched (${response.status})`);
  return response.text();
}

// The bytes fetched so far of the compiler's files that were not kept, and of all of them; told
// the page at most once a percent, and at the end.
const progress = { done: 0, total: 0, told: -1 };
function reportProgress() {
  const percent = Math.floor((100 * progress.done) / progress.total);
  if (percent === progress.told) return;
  progress.told = percent;
  postMessage({ kind: 'progress', done: progress.done, total: progress.total });
}
async function count(body) {
  const reader = body.getReader();
  for (let read = await reader.read(); !read.done; read = await reader.read()) {
    progress.done += read.value.length;
    reportProgress();
  }
}

// The writes of what this worker fetched into the cache, each as it arrives; one that fails (the
// browser's storage is full) leaves that file to be fetched again on the next visit.
const keeping = [];
const notKept = (name) => (error) =>
  console.warn(`compiler/${name} could not be kept for offline use: ${error}`);

// compiler/NAME as kept in KEPT.cache, or fetched and kept meanwhile: { fetched, response } once
// its headers are in, response null where the site has no such file and it is OPTIONAL. The
// browser keeps the machine code that it compiles a module into beside a response that the offline
// worker gave from its cache, not beside one read from there here: a module (COMPILED) is read
// through the offline worker where that worker answers this one (KEPT.served).
async function openCompilerFile({ cache, served }, name, { compiled = false, optional = false }) {
  const url = new URL(`compiler/${name}`, site).href;
  const kept = await cache?.match(url);
  if (kept) return { fetched: false, response: compiled && served ? await fetch(url) : kept };
  // Past the browser's own cache, which may hold a file of another build.
  const response = await fetch(url, { cache: 'no-cache' });
  if (optional && response.status === 404) return { fetched: false, response: null };
  if (!response.ok) throw new Error(`compiler/${name} could not be fetched (${response.status})`);
  if (cache) keeping.push(cache.put(url, response.clone()).catch(notKept(name)));
  return { fetched: true, response };
}

// The compiler's files FILES ({ name: options }), by name, as openCompilerFile gives them, with
// the progress of those fetched told as one download, of the SIZES that the build listed.
async function compilerFiles(kept, files, sizes) {
  const names = Object.keys(files);
  const opened = await Promise.all(names.map((name) => openCompilerFile(kept, name, files[name])));
  opened.forEach(({ fetched, response }, i) => {
    if (!fetched) return;
    progress.total += sizes[names[i]] ?? Number(response.headers.get('Content-Length'));
    // A download that fails fails the compile, which reads the same response.
    count(response.clone().body).catch(() => {});
  });
  if (opened.some(({ fetched }) => fetched)) reportProgress();
  return Object.fromEntries(names.map((name, i) => [name, opened[i].response]));
}

// The compiler's script, which this worker imported as it started, is kept with its other files:
// taken from the browser's own cache, where that import left it, rather than fetched again.
async function keepScript(cache) {
  const url = new URL('compiler/bundle.js', site).href;
  if (!cache || (await cache.match(url))) return;
  const response = await fetch(url, { cache: 'force-cache' });
  if (response.ok) await cache.put(url, response);
}

// The compiler, once fetched: its modules, compiled; its headers and libraries, as a folder; and
// what the build prepared for the tab's compiles (compileInSteps's steps, title, standIn and
// preamble), with the original program.
let loaded = null;
function load({ cacheName, served }) {
  loaded ??= (async () => {
    const cache = cacheName && self.caches ? await caches.open(cacheName) : null;
    keeping.push(keepScript(cache).catch(notKept('bundle.js')));
    const kept = { cache, served };
    // The steps first, which say how large the rest are.
    const stepsFile = openCompilerFile(kept, 'compile-steps.json', {});
    stepsFile.catch(() => {}); // Said below, where it is read.
    const [original, ...titleTexts] = await Promise.all(
      ['main.cpp', ...titleFiles].map((name) => fetchText(`sources/${name}`)),
    );
    const title = Object.fromEntries(titleFiles.map((name, i) => [name, titleTexts[i]]));
    const header = title['console_title.h'];
    const { text: preamble } = headerSourceOf(original);
    const standInSource = title['console_title_wasi.cpp'];
    const [standInFile, standInToStepFile, preambleFile] = await Promise.all([
      standInName({ compiler: version, header, source: standInSource }),
      standInName({ compiler: version, header, source: standInSource, debug: true }),
      preamble === '' ? null : preambleName({ compiler: version, preamble, header }),
    ]);
    const steps = await (await stepsFile).response.json();
    if (
      steps.compiler !== version ||
      JSON.stringify(steps.commands) !== JSON.stringify(driverCommands)
    ) {
      throw new Error('the compiler is not the one that this build of the site was made for');
    }
    const files = await compilerFiles(
      kept,
      {
        [standInFile]: {},
        [standInToStepFile]: {},
        ...(preambleFile ? { [preambleFile]: { optional: true } } : {}),
        'llvm-resources.tar': {},
        ...Object.fromEntries(coreModules.map((name) => [name, { compiled: true }])),
      },
      steps.sizes,
    );
    const bytes = async (name) => files[name] && new Uint8Array(await files[name].arrayBuffer());
    // Once all are kept, for a visit without a network, the page is told.
    if (cache) Promise.all(keeping).then(() => postMessage({ kind: 'kept' }));
    const [standIn, standInToStep, preambleHeader, usr, ...modules] = await Promise.all([
      bytes(standInFile),
      bytes(standInToStepFile),
      preambleFile && bytes(preambleFile),
      // Unpacked as soon as it is in, while the modules may still be compiling.
      bytes('llvm-resources.tar').then((tar) => directoryFromTree(unpackTarFilesystem(tar.buffer))),
      ...coreModules.map((name) => WebAssembly.compileStreaming(files[name])),
    ]);
    const compiled = Object.fromEntries(coreModules.map((name, i) => [name, modules[i]]));
    spare = makeInstance(compiled);
    if (preambleHeader) preambles.set(preambleFile, preambleHeader);
    return {
      modules: compiled,
      usr,
      kept,
      parts: {
        steps,
        title,
        standIn: { program: standIn, toStep: standInToStep },
      },
      original,
    };
  })().catch((error) => {
    loaded = null;
    throw new Error(`the compiler could not be fetched (${error.message ?? error})`);
  });
  return loaded;
}

// An instance of the compiler, with the environment of its one run: made ahead of the run that
// takes it, so that a run finds one ready.
let spare = null;
function makeInstance(modules) {
  const environment = new Environment();
  return instantiate((name) => modules[name], { runtime: environment.exports }).then((command) => ({
    environment,
    command,
  }));
}

// Runs ARGS (a tool and its arguments) on FILES, with the compiler's headers and libraries in
// /usr, as the package's own API runs a tool: { status, files, messages }.
async function runTool({ modules, usr }, args, files) {
  const { environment, command } = await (spare ?? makeInstance(modules));
  spare = null;
  const decoder = new TextDecoder();
  let messages = '';
  environment.args = ['yowasp-llvm', ...args];
  environment.root = directoryFromTree(files);
  environment.root.files.usr = usr;
  environment.stdout = environment.stderr = (bytes) => {
    if (bytes) messages += decoder.decode(bytes, { stream: true });
  };
  let status = 0;
  try {
    command.run.run();
  } catch (error) {
    if (!(error instanceof Exit)) throw error;
    status = error.code;
  }
  delete environment.root.files.usr;
  spare = makeInstance(modules);
  return { status, files: directoryIntoTree(environment.root, { decodeASCII: false }), messages };
}

// The preambles at hand, by name (preambleName): each its header's bytes, or the promise of them,
// or null for one that is neither on the site nor kept; and those to be made once the compile
// that found none has been answered, by name: { text, debug }.
const preambles = new Map();
const toMake = new Map();

// The preamble named NAME as the site has it (the build made it) or the cache keeps it (this tab
// made it on an earlier visit), or null; fetched from the site only where the build listed it.
async function keptPreamble({ kept, parts }, name) {
  const url = new URL(`compiler/${name}`, site).href;
  const response =
    name in parts.steps.sizes
      ? (await openCompilerFile(kept, name, { optional: true })).response
      : await kept.cache?.match(url);
  return response ? new Uint8Array(await response.arrayBuffer()) : null;
}

// The preamble for SOURCE, to be compiled as DEBUG says, as compileInSteps takes it: the header
// made from the lines that begin it, where one is at hand; or null, and the header to be made.
async function preambleFor(compiler, source, debug) {
  const { text } = headerSourceOf(source);
  if (text === '') return null;
  const header = compiler.parts.title['console_title.h'];
  const name = await preambleName({ compiler: version, preamble: text, header, debug });
  if (!preambles.has(name)) preambles.set(name, keptPreamble(compiler, name));
  const made = await preambles.get(name);
  if (made) return { text, header: made, debug };
  if (made === null) {
    preambles.delete(name);
    toMake.set(name, { text, debug });
  }
  return null;
}

// Makes the preambles that compiles found missing, one after another, each with the command
// that the build makes the site's with, and keeps each for this visit and, in the cache, for the
// next: the compile after, of a program that begins the same way, is then as quick as one with
// the site's own. Each waits while a compile is asked for and not yet answered, which goes first.
// One whose lines Clang has anything to say of, an error or a warning, is not made, nor tried
// again (false): a compile with a header would not say it again, and a compile without one does.
async function makePreambles(compiler) {
  for (const [name, { text, debug }] of toMake) {
    if (unanswered > 0) return;
    toMake.delete(name);
    const steps = debug ? compiler.parts.steps.preambleToStep : compiler.parts.steps.preamble;
    const made = await runTool(compiler, steps[0], {
      src: { 'main-preamble.h': text },
      console_title: { 'console_title.h': compiler.parts.title['console_title.h'] },
      ...checkFiles,
    });
    const header = made.status === 0 && made.messages === '' && made.files[stepFiles.preamble];
    preambles.set(name, header);
    if (header && compiler.kept.cache) {
      const url = new URL(`compiler/${name}`, site).href;
      await compiler.kept.cache.put(url, new Response(header)).catch(notKept(name));
    }
    if (header) postMessage({ kind: 'preamble made', debug });
  }
}

async function compile({ source, warmUp = false, debug = false, ...kept }) {
  const compiler = await load(kept);
  if (warmUp && compilesAsked > 0) return { kind: 'warm' };
  const program = warmUp ? compiler.original : source;
  const result = await compileInSteps((args, files) => runTool(compiler, args, files), {
    ...compiler.parts,
    preamble: await preambleFor(compiler, program, debug),
    source: program,
    debug,
  });
  if (warmUp) return { kind: 'warm' };
  if (result.messages) postMessage({ kind: 'diagnostics', text: result.messages });
  return result.wasm
    ? { kind: 'compiled', wasm: result.wasm, withPreamble: result.withPreamble }
    : { kind: 'failed', message: null };
}

// A warm-up finds the compiler cold, and a compile asked for meanwhile warms it as well as the
// warm-up's own would: that compile does not wait for one.
let compilesAsked = 0;
let unanswered = 0;
let previous = Promise.resolve();
onmessage = ({ data }) => {
  if (!data.warmUp) compilesAsked++;
  unanswered++;
  previous = previous
    .then(() => compile(data))
    .then(
      (answer) => postMessage(answer, answer.wasm ? [answer.wasm.buffer] : []),
      (error) => postMessage({ kind: 'failed', message: error.message ?? String(error) }),
    )
    .then(() => unanswered--)
    // Once the compile is answered, the preamble that it found missing.
    .then(() => loaded && loaded.then(makePreambles))
    .catch((error) => console.warn(`a preamble could not be made: ${error.message ?? error}`));
};
