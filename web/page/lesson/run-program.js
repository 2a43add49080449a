// Runs one of the page's programs: the program itself, from the modules that the page's start-up
// script compiled (window.earlyExit), or a variant, a WASI module (variant-chooser.js fetches it)
// that runs as the learner's own programs run. What it writes is passed on as it is written, as a
// console window shows it. The runner, which says how a run ended and shows what it wrote, loads
// with the first run, not with the lesson.
const runner = () => import('../running/run-in-worker.js');

function runProgramItself(onOutput, { endedText }) {
  const { earlyExit } = globalThis;
  if (!earlyExit) return Promise.reject(new Error('the start-up script did not set it up.'));
  return new Promise((resolve, reject) => {
    Promise.resolve(
      earlyExit.run({
        print: (line) => onOutput(1, `${line}\n`),
        printErr: (line) => onOutput(2, `${line}\n`),
        onExit: (status) => resolve({ status, text: endedText({ status }) }),
        onAbort: (reason) => reject(new Error(String(reason))),
      }),
    ).catch(reject);
  });
}

// Runs the program NAME ('' for the program itself), calling onOutput(fd, text, show) as it
// writes, show(box) adding the text to a console box; resolves to { status, text } once it has
// ended, status null where it was stopped, text what the status line says.
export async function runProgram(name, onOutput) {
  const running = await runner();
  const write = (fd, text) => onOutput(fd, text, (box) => running.appendOutput(box, fd, text));
  if (!name) return runProgramItself(write, running);
  const { programOf } = await import('./variant-chooser.js');
  return running.runInWorker(await programOf(name), { onOutput: write }).ended;
}

// Gets a run of the variant NAME ready while the learner reads it: the runner and its worker
// started, and the variant's program fetched and compiled. The program itself is always ready.
export function getReady(name) {
  if (!name) return;
  runner().then((running) => running.startWorkerAhead());
  import('./variant-chooser.js').then((chooser) => chooser.programOf(name).catch(() => {}));
}
