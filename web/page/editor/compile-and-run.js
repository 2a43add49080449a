// Compiles the learner's program in a worker and runs it as the lesson runs its variants, and
// tells the page how each step went. A new compile stops the compile or run before it.
import { appendOutput, runInWorker } from '../running/run-in-worker.js';

const statusLine = document.getElementById('status');
const output = document.getElementById('output');

// The compiler stays loaded in its worker from one compile to the next, unless a compile is
// stopped halfway, which ends the worker.
let compiler = null;
// The compile or run in progress: { stop(why) }; and the number of the latest compile.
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

function compile(source, ui) {
  return new Promise((resolve) => {
    compiler ??= new Worker(new URL('compile-worker.js', import.meta.url), { type: 'module' });
    const worker = compiler;
    let messages = '';
    const finish = (result) => {
      worker.onmessage = null;
      worker.onerror = null;
      ui.progress.hidden = true;
      resolve(result);
    };
    current = {
      stop: (why) => {
        worker.terminate();
        compiler = null;
        finish({ stopped: why });
      },
    };
    worker.onmessage = ({ data }) => {
      if (data.kind === 'progress') {
        showProgress(ui.progress, data);
      } else if (data.kind === 'diagnostics') {
        messages += data.text;
        ui.diagnostics.textContent = messages;
      } else if (data.kind === 'compiled') {
        finish({ wasm: data.wasm, messages });
      } else if (data.kind === 'failed') {
        finish({ failed: data.message, messages });
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      compiler = null;
      finish({ failed: `the compiler could not be loaded (${event.message ?? 'no network?'})` });
    };
    worker.postMessage({ source });
  });
}

// Runs the compiled program; what it ends with is shown unless a new compile has begun since.
function run(wasm, mine) {
  output.textContent = '';
  statusLine.textContent = 'Running…';
  const running = runInWorker(wasm, {
    onOutput: (fd, text) => appendOutput(output, fd, text),
  });
  current = running;
  return running.ended.then(({ text }) => {
    if (mine === generation) statusLine.textContent = text;
  });
}

// Compiles `source` and runs it. `ui` holds the elements of the editor's section: diagnostics
// (Clang's messages), progress (the download's bar), stop (the Stop button), staleNote (which
// says that the console box still shows an earlier run), and onDiagnostics, called with the
// lines that Clang's messages name.
export async function compileAndRun(source, ui) {
  current?.stop('a new compile');
  const mine = ++generation;
  ui.diagnostics.textContent = '';
  ui.onDiagnostics([]);
  ui.stop.disabled = false;
  statusLine.textContent = 'Compiling…';
  const compiled = await compile(source, ui);
  if (mine !== generation) return;
  if (compiled.stopped) {
    statusLine.textContent = `The compile was stopped by ${compiled.stopped}.`;
  } else if (compiled.wasm) {
    ui.onDiagnostics(parseDiagnostics(compiled.messages));
    ui.staleNote.hidden = true;
    await run(compiled.wasm, mine);
  } else {
    ui.onDiagnostics(parseDiagnostics(compiled.messages ?? ''));
    // What the console box still shows is an earlier run's, not this program's.
    ui.staleNote.hidden = output.textContent === '';
    statusLine.textContent = compiled.failed
      ? `The compile failed: ${compiled.failed}.`
      : "The compile failed: Clang's messages below say why.";
  }
  if (mine === generation) {
    ui.stop.disabled = true;
    current = null;
  }
}

export function stop() {
  current?.stop('the Stop button');
}
