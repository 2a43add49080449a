// Writes the page's start-up script: the program's runtime, then the page's first-run logic with
// the program's .wasm written into it in base64, so that one request brings everything the first
// run needs.
//   node make-first-run.mjs RUNTIME.js PROGRAM.wasm FIRST-RUN.min.js OUTPUT.js
import { readFileSync, writeFileSync } from 'node:fs';

const [runtime, program, firstRun, output] = process.argv.slice(2);
const base64 = readFileSync(program).toString('base64');
// The logic comes minified, without the comments that are for the reader of first-run.js.
const logic = readFileSync(firstRun, 'utf8');
if (!logic.includes('@PROGRAM_BASE64@')) {
  throw new Error(`${firstRun} has no @PROGRAM_BASE64@ to put the program in`);
}
writeFileSync(
  output,
  `${readFileSync(runtime, 'utf8').trim()}\n${logic.replace('@PROGRAM_BASE64@', () => base64)}`,
);
