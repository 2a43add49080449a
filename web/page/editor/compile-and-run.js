// Compiles the learner's program in one worker and runs it in another, and tells the page how
// each step went. A program is stopped by the Stop button, by its time limit or by its output
// limit, whichever comes first, and a new compile stops the one before.

export const limits = { seconds: 5, lines: 10000, bytes: 1024 * 1024 };

const statusLine = document.getElementById('status');
const output = document.getElementById('output');

// The compiler stays loaded in its worker from one compile to the next, unless a compile is
// stopped halfway, which ends the worker.
let compiler = null;
// The compile or run in progress: { stop(why) }.
let current = null;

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

function endedText({ status, stoppedBy, readInput }) {
  const ended =
    stoppedBy === 'lines'
      ? `The program was stopped by the output limit of ${limits.lines.toLocaleString('en')} lines.`
      : stoppedBy === 'bytes'
        ? `The program was stopped by the output limit of ${limits.bytes / 1024 / 1024} MiB.`
        : `The program ended with exit status ${status}.`;
  return readInput
    ? `${ended} It read standard input, and the page gives it none: it found the end at once.`
    : ended;
}

function run(wasm) {
  return new Promise((resolve) => {
    const worker = new Worker(new URL('run-worker.js', import.meta.url), { type: 'module' });
    const finish = (text) => {
      clearTimeout(timer);
      worker.terminate();
      statusLine.textContent = text;
      resolve();
    };
    const stop = (why) => finish(`The program was stopped by ${why}.`);
    const timer = setTimeout(stop, limits.seconds * 1000, `the time limit of ${limits.seconds} s`);
    current = { stop };
    output.textContent = '';
    statusLine.textContent = 'Running…';
    worker.onmessage = ({ data }) => {
      if (data.kind === 'output') {
        // Standard error goes to the same console box, as it does in a terminal.
        output.append(...data.chunks.map(({ fd, text }) => (fd === 1 ? text : errorText(text))));
      } else if (data.kind === 'title') {
        document.title = data.title;
      } else if (data.kind === 'ended') {
        finish(endedText(data));
      } else if (data.kind === 'crashed') {
        finish(`The program crashed: ${data.message}.`);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      finish(`The program could not be run: ${event.message}.`);
    };
    worker.postMessage({ wasm, maxLines: limits.lines, maxBytes: limits.bytes }, [wasm.buffer]);
  });
}

function errorText(text) {
  const span = document.createElement('span');
  span.className = 'stderr';
  span.textContent = text;
  return span;
}

// Compiles `source` and runs it. `ui` holds the elements of the editor's section: diagnostics
// (Clang's messages), progress (the download's bar), stop (the Stop button), staleNote (which
// says that the console box still shows an earlier run), and onDiagnostics, called with the
// lines that Clang's messages name.
let generation = 0;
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
    await run(compiled.wasm);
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
