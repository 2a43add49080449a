// Runs a WASI program away from the page, in the site's run-worker.js: a variant of the lesson, or
// the learner's own program. A program that never ends cannot stop the page: it is stopped by its
// time limit, by its output limit, or when asked (the Stop button, a new run), whichever comes
// first, and every run is told in the same words.

const limits = { seconds: 5, lines: 10000, bytes: 1024 * 1024 };

// What the status line says once a program has ended by itself or been stopped by a limit.
export function endedText({ status, stoppedBy = null, readInput = false }) {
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

// What the status line says of a program that stopped at a fault: what it did, in the program's
// terms, and where, as the worker that ran it found them ({ words, line }, line null where the
// fault was in the library's code).
export const faultText = ({ words, line }) =>
  line === null
    ? `The program stopped: ${words}.`
    : `The program stopped at line ${line}: ${words}.`;

// What a console box shows of TEXT written to stream FD: standard error stands apart, in the same
// box, as it does in a terminal.
function outputNode(fd, text) {
  if (fd === 1) return document.createTextNode(text);
  const span = document.createElement('span');
  span.className = 'stderr';
  span.textContent = text;
  return span;
}

// Boxes that will be scrolled to their newest line when the next frame is drawn.
const toFollow = new Set();

// Adds TEXT, written to stream FD, to the console box BOX: to what the same stream wrote just
// before, or as a piece of its own, and keeps the newest line in view, once a frame.
export function appendOutput(box, fd, text) {
  const last = box.lastChild;
  if (fd === 1 && last?.nodeType === Node.TEXT_NODE) last.appendData(text);
  else if (fd === 2 && last?.className === 'stderr') last.append(text);
  else box.append(outputNode(fd, text));
  if (toFollow.size === 0) {
    requestAnimationFrame(() => {
      for (const followed of toFollow) followed.scrollTop = followed.scrollHeight;
      toFollow.clear();
    });
  }
  toFollow.add(box);
}

// A worker started ahead of the run that will need it: starting one takes about as long as the
// run of a short program, so that the page starts it while the learner is still choosing.
let spare = null;
const startWorker = () => new Worker(new URL('run-worker.js', import.meta.url), { type: 'module' });
export function startWorkerAhead() {
  spare ??= startWorker();
}

// Runs PROGRAM, a compiled WebAssembly.Module or a module's bytes (which then pass to the worker),
// with INPUT, a text, as its standard input, and calls onOutput(fd, text) as it writes; the
// program's title becomes the tab's. Returns
// { ended, stop(why) }: ended resolves to { status, text, fault }, status null where the program
// did not end by itself, text what the status line says, and fault, where it stopped at one,
// { kind, words, line, column }.
export function runInWorker(program, { onOutput, input = '' }) {
  const worker = spare ?? startWorker();
  spare = null;
  let finish;
  const ended = new Promise((resolve) => {
    let timer = null;
    finish = (status, text, fault = null) => {
      clearTimeout(timer);
      worker.terminate();
      resolve({ status, text, fault });
    };
    timer = setTimeout(() => stop(`the time limit of ${limits.seconds} s`), limits.seconds * 1000);
  });
  const stop = (why) => finish(null, `The program was stopped by ${why}.`);
  worker.onmessage = ({ data }) => {
    if (data.kind === 'output') {
      for (const { fd, text } of data.chunks) onOutput(fd, text);
    } else if (data.kind === 'title') {
      document.title = data.title;
    } else if (data.kind === 'ended') {
      finish(data.stoppedBy ? null : data.status, endedText(data));
    } else if (data.kind === 'crashed') {
      finish(null, faultText(data.fault), data.fault);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    finish(null, `The program could not be run: ${event.message}.`);
  };
  const message = { program, maxLines: limits.lines, maxBytes: limits.bytes, input };
  worker.postMessage(message, program instanceof WebAssembly.Module ? [] : [program.buffer]);
  return { ended, stop };
}

// A recorder's worker started ahead, as a run's is, while its program compiles; one that could not
// be loaded says why (loadFailed) when it is given its program.
let spareRecorder = null;
function startRecorder() {
  const worker = new Worker(new URL('step-worker.js', import.meta.url), { type: 'module' });
  worker.onerror = (event) => {
    event.preventDefault();
    worker.loadFailed = event.message ?? 'no network?';
  };
  return worker;
}
export function startRecorderAhead() {
  spareRecorder ??= startRecorder();
}

// Records the trace of a program compiled to be stepped through (WASM, its module's bytes, which
// pass to the worker; SOURCE, its main.cpp; INPUT, the text of its standard input) in the site's
// step-worker.js, under the same time limit as a run. Resolves to { trace } or { failed }, failed saying why in words.
export function recordInWorker(wasm, source, input = '') {
  const worker = spareRecorder ?? startRecorder();
  spareRecorder = null;
  return new Promise((resolve) => {
    const finish = (result) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(result);
    };
    const timer = setTimeout(
      () => finish({ failed: `it ran past the time limit of ${limits.seconds} s` }),
      limits.seconds * 1000,
    );
    worker.onmessage = ({ data }) =>
      finish(data.kind === 'recorded' ? { trace: data.trace } : { failed: data.message });
    const failed = (message) => finish({ failed: `the recorder could not be loaded (${message})` });
    worker.onerror = (event) => {
      event.preventDefault();
      failed(event.message);
    };
    if (worker.loadFailed !== undefined) failed(worker.loadFailed);
    else worker.postMessage({ wasm, source, input }, [wasm.buffer]);
  });
}
