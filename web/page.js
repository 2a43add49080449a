// Runs the program and shows what it writes, line by line, as a console window would.
'use strict';

const output = document.getElementById('output');
const status = document.getElementById('status');
const runAgain = document.getElementById('run-again');

function run() {
  output.textContent = '';
  status.textContent = 'Running…';
  runAgain.hidden = true;
  if (typeof createEarlyExit !== 'function') {
    status.textContent = 'The program could not be loaded: early-exit.js did not load.';
    return;
  }
  createEarlyExit({
    print: (line) => output.append(line + '\n'),
    printErr: (line) => console.error(line),
    onExit: (exitStatus) => {
      status.textContent = `The program ended with exit status ${exitStatus}.`;
      runAgain.hidden = false;
    },
  }).catch((error) => {
    status.textContent = `The program could not be loaded: ${error}`;
  });
}

runAgain.addEventListener('click', run);
run();
