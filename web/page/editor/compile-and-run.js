// Compiles the learner's program in a worker and runs it as the lesson runs its variants, and
// tells the page how each step went. A new compile stops the compile or run before it. The
// compiler is made ready as the editor opens (warmUp), so that the first compile finds it ready.
import {
  appendOutput,
  recordInWorker,
  runInWorker,
  startRecorderAhead,
  startWorkerAhead,
} from '../running/run-in-worker.js';
import { compilerCache, offlineWorkerAnswers } from '../offline/offline.js';

const statusLine = document.getElementById('status');
const output = document.getElementById('output');

// The compiler's worker, which keeps the compiler loaded from one compile to the next, unless a
// compile is stopped halfway, which ends it: { worker, waiting, ui, kept }, waiting the callbacks
// of what was asked of it and not yet answered, in the order asked, which is the order it
// answers, and kept where it keeps the compiler.
let compiler = null;
// Resolves once the warm-up compile has ended; null when none is under way.
let warming = null;
// The compile or run in progress: { stop(why), compiling }; and the number of the latest compile.
let current = null;
let generation = 0;

// Clang's messages about the learner's file, e.g. "src/main.cpp:25:12: error: expected ';'".
const diagnosticLine = /^src\/main\.cpp:(\d+):(\d+): (error|warning|note): (.*)$/;
export function parseDiagnostics(text) {
  const found = [];
  for (const line of text.split('\n')) {
    const match = diagnosticLine.exec(line);
    if (match) {
      const [, lineNumber, column, severity, message] = match;
      found.push({ line: Number(lineNumber), column: Number(column), severity, message });
    }
  }
  return found;
}

const megabytes = (bytes) => (bytes / 1e6).toFixed(1);

function showProgress(progress, { done, total }) {
  const bar = progress.querySelector('progress');
  bar.max = total;
  bar.value = done;
  progress.querySelector('span').textContent =
    `Fetching the compiler: ${megabytes(done)} of ${megabytes(total)} MB ` +
    `(${Math.floor((100 * done) / total)}%)`;
  progress.hidden = done >= total;
}

function startCompiler(ui) {
  if (compiler) {
    compiler.ui = ui;
    return compiler;
  }
  // The compiler is kept in the cache that the offline worker names, which keeps one build's
  // compiler; where that worker answers the compile worker, it reads the compiler through it.
  const served = offlineWorkerAnswers();
  const worker = new Worker(new URL('compile-worker.js', import.meta.url), { type: 'module' });
  const kept = compilerCache().then((cacheName) => ({ cacheName, served }));
  const started = { worker, waiting: [], ui, kept };
  worker.onmessage = ({ data }) => {
    if (data.kind === 'progress') {
      showProgress(started.ui.progress, data);
    } else if (data.kind === 'kept') {
      // The compiler is kept for the next visit, online or not.
      performance.mark('compiler: kept');
    } else if (data.kind === 'preamble made') {
      // A preamble for the includes of a program compiled before is ready, for the compiles after.
      performance.mark('compiler: preamble made');
    } else if (data.kind === 'diagnostics') {
      started.waiting[0]?.(data);
    } else {
      started.waiting.shift()?.(data);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const message = `the compiler could not be loaded (${event.message ?? 'no network?'})`;
    const { waiting } = started;
    stopCompiler();
    for (const answer of waiting) answer({ kind: 'failed', message });
  };
  compiler = started;
  return started;
}

// Ends the compiler's worker, and what it was asked that it has not answered.
function stopCompiler() {
  compiler?.worker.terminate();
  if (compiler) compiler.ui.progress.hidden = true;
  compiler = null;
  warming = null;
}

// Asks the compiler's worker to compile: { source } or { warmUp: true }; ANSWER gets each of its
// answers, the last of them 'compiled', 'failed' or 'warm'.
function ask(started, message, answer) {
  started.waiting.push(answer);
  started.kept.then((kept) => started.worker.postMessage({ ...message, ...kept }));
}

// Makes the compiler ready before it is asked for; the editor calls it as it opens, the sooner the
// better, with the ui that it gives compileAndRun, or none. It starts the compiler's worker, which
// fetches the compiler unless it is kept, with its progress in ui.progress (the page's
// #compiler-progress), and compiles the original program once, unseen, so that the compiler's
// code is compiled and has run once by the time a compile is asked for.
export function warmUp(ui = { progress: document.getElementById('compiler-progress') }) {
  if (compiler) return;
  const started = startCompiler(ui);
  const warm = new Promise((resolve) => {
    ask(started, { warmUp: true }, resolve);
  });
  warming = warm;
  warm.then(() => {
    if (warming === warm) warming = null;
    performance.mark('compiler: warm');
  });
}

function compile(source, ui, { debug = false } = {}) {
  return new Promise((resolve) => {
    const started = startCompiler(ui);
    let messages = '';
    current = {
      compiling: true,
      stop: (why) => {
        stopCompiler();
        resolve({ stopped: why });
      },
    };
    ask(started, { source, debug }, (data) => {
      if (data.kind === 'diagnostics') {
        messages += data.text;
        ui.diagnostics.textContent = messages;
      } else if (data.kind === 'compiled') {
        // Marked for the tests and the benchmark, which tell by it that a preamble stood in.
        if (data.withPreamble) performance.mark('compile: with preamble');
        resolve({ wasm: data.wasm, messages });
      } else if (data.kind === 'failed') {
        resolve({ failed: data.message, messages });
      }
    });
  });
}

// Says TEXT in the status line, how compile MINE ended, unless a new compile has begun since; the
// page marks the moment (performance.mark), as it marks the moment that the compile was asked for.
function sayEnded(mine, text) {
  if (mine !== generation) return;
  statusLine.textContent = text;
  performance.mark('compile and run: ended');
}

// Runs the compiled program, with INPUT as its standard input, and the console box and the status
// line brought into view where they are off the screen, as they are below the editor on a phone.
// A program that stops at a fault has its line marked in the editor, beside what Clang said of it
// (MARKS), as an error is.
function run(wasm, input, mine, ui, marks) {
  output.textContent = '';
  statusLine.textContent = 'Running…';
  statusLine.scrollIntoView({ block: 'nearest' });
  const running = runInWorker(wasm, {
    onOutput: (fd, text) => appendOutput(output, fd, text),
    input,
  });
  current = running;
  return running.ended.then(({ text, fault }) => {
    if (mine === generation && fault?.line) ui.onDiagnostics([...marks, faultMark(fault)]);
    sayEnded(mine, text);
  });
}

// How the editor marks the line where a program stopped at FAULT.
const faultMark = ({ line, column, words }) => ({
  line,
  column: column ?? 1,
  severity: 'error',
  message: `The program stopped here: ${words}.`,
});

// Starts a compile for the editor's UI and says so in the status line; returns its number.
function startCompile(ui) {
  current?.stop('a new compile');
  const mine = ++generation;
  ui.diagnostics.textContent = '';
  ui.onDiagnostics([]);
  ui.stop.disabled = false;
  // The compile waits for the warm-up, which has the compiler ready sooner than a compile of its
  // own would.
  if (warming) {
    statusLine.textContent =
      'Compiling… The compiler is still getting ready, and the compile waits for it.';
    warming.then(() => {
      if (mine === generation && current?.compiling) statusLine.textContent = 'Compiling…';
    });
  } else {
    statusLine.textContent = 'Compiling…';
  }
  return mine;
}

// Says how COMPILED, a compile that gave no program, ended.
function sayNotCompiled(mine, compiled, ui) {
  if (compiled.stopped) {
    sayEnded(mine, `The compile was stopped by ${compiled.stopped}.`);
    return;
  }
  ui.onDiagnostics(parseDiagnostics(compiled.messages ?? ''));
  // What the console box still shows is an earlier run's, not this program's.
  ui.staleNote.hidden = output.textContent === '';
  sayEnded(
    mine,
    compiled.failed
      ? `The compile failed: ${compiled.failed}.`
      : "The compile failed: Clang's messages below say why.",
  );
}

function endCompile(mine, ui) {
  if (mine === generation) {
    ui.stop.disabled = true;
    current = null;
  }
}

// Compiles `source` and runs it, with `input`, a text, as its standard input. `ui` holds the
// elements of the editor's section: diagnostics (Clang's messages), progress (the download's bar),
// stop (the Stop button), staleNote (which says that the console box still shows an earlier run),
// and onDiagnostics, called with the lines that Clang's messages name.
export async function compileAndRun(source, ui, { input = '' } = {}) {
  performance.mark('compile and run: asked');
  const mine = startCompile(ui);
  // The program's runner starts meanwhile.
  startWorkerAhead();
  const compiled = await compile(source, ui);
  if (mine !== generation) return;
  if (compiled.wasm) {
    const marks = parseDiagnostics(compiled.messages);
    ui.onDiagnostics(marks);
    ui.staleNote.hidden = true;
    await run(compiled.wasm, input, mine, ui, marks);
  } else {
    sayNotCompiled(mine, compiled, ui);
  }
  endCompile(mine, ui);
}

// Compiles `source` to be stepped through, with `ui` and `input` as compileAndRun has them, and
// records its steps in the tab: resolves to its trace, or to null once the status line has said
// why there is none.
export async function compileAndStep(source, ui, { input = '' } = {}) {
  const mine = startCompile(ui);
  // The recorder's worker starts meanwhile.
  startRecorderAhead();
  const compiled = await compile(source, ui, { debug: true });
  if (mine !== generation) return null;
  if (!compiled.wasm) {
    sayNotCompiled(mine, compiled, ui);
    endCompile(mine, ui);
    return null;
  }
  ui.onDiagnostics(parseDiagnostics(compiled.messages));
  statusLine.textContent = 'Recording its steps…';
  current = null;
  const recorded = await recordInWorker(compiled.wasm, source, input);
  if (mine !== generation) return null;
  endCompile(mine, ui);
  if (recorded.trace) return recorded.trace;
  sayEnded(mine, `Its steps could not be recorded: ${recorded.failed}.`);
  return null;
}

export function stop() {
  current?.stop('the Stop button');
}
