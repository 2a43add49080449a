// Lists the jobs that the compiler's driver runs for each of the tab's commands (driverCommands in
// compile-options.js), as its -### lists them, so that the tab runs Clang's compiler proper and the
// linker directly, with exactly the arguments that the driver would pass them, and spares each
// compile the driver; the build runs the stand-in's and the preamble's the same way. The object
// that the driver would write in a temporary folder is named once for all; the version of the
// compiler and the commands are written with the jobs, for the tab to check that they are its own.
//   node list-driver-jobs.mjs OUTPUT.json
import { writeFileSync } from 'node:fs';
import { checkFiles, driverCommands, stepFiles } from '../workers/compile-options.js';
import { driverJobs, version } from './compile-in-node.mjs';

const [output] = process.argv.slice(2);

// Every file that a command names, empty: the driver only looks for them.
const files = {
  src: { 'main.cpp': '', 'main-preamble.h': '' },
  console_title: { 'console_title.h': '', 'console_title_wasi.cpp': '' },
  [stepFiles.standIn]: '',
  [stepFiles.preamble]: '',
  ...checkFiles,
};

const steps = { compiler: version, commands: driverCommands };
for (const [name, command] of Object.entries(driverCommands)) {
  const jobs = await driverJobs(command, files);
  // The object of a program's compile, which the link then reads.
  const temporary = jobs[0][jobs[0].indexOf('-o') + 1];
  if (jobs.length === 2 && temporary.startsWith('/tmp/')) {
    for (const job of jobs) job.splice(job.indexOf(temporary), 1, stepFiles.main);
  }
  const tools = jobs.map((job) => job.slice(0, 2).join(' ')).join(', ');
  const expected = name.startsWith('program') ? 'clang++ -cc1, wasm-ld -m' : 'clang++ -cc1';
  if (tools !== expected || JSON.stringify(jobs).includes('/tmp/')) {
    throw new Error(`clang++ ${command.join(' ')} runs ${tools}, not the steps the tab knows`);
  }
  steps[name] = jobs;
}
// One link for a program with its preamble and without: the tab links the same objects either way.
for (const [without, withIt] of [
  ['program', 'programWithPreamble'],
  ['programToStep', 'programToStepWithPreamble'],
]) {
  if (JSON.stringify(steps[without][1]) !== JSON.stringify(steps[withIt][1])) {
    throw new Error('the driver links a program differently with the preamble');
  }
}
writeFileSync(output, `${JSON.stringify(steps, null, 1)}\n`);
