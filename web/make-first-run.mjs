// Writes the page's start-up script: the program's runtime, then the page's first-run logic with
// the program's .wasm written into it in hex, so that one request brings everything the first run
// needs. Hex keeps each byte on a boundary of its own, so the repeats that gzip finds in the .wasm
// stay repeats in the text: 11 KB less than base64, gzip -9, and as quick to decode.
//   node make-first-run.mjs RUNTIME.js PROGRAM.wasm FIRST-RUN.min.js OUTPUT.js
import { readFileSync, writeFileSync } from 'node:fs';

const [runtime, program, firstRun, output] = process.argv.slice(2);
const hex = readFileSync(program).toString('hex');
// The logic comes minified, without the comments that are for the reader of first-run.js.
const logic = readFileSync(firstRun, 'utf8');
if (!logic.includes('@PROGRAM_HEX@')) {
  throw new Error(`${firstRun} has no @PROGRAM_HEX@ to put the program in`);
}
writeFileSync(
  output,
  `${readFileSync(runtime, 'utf8').trim()}\n${logic.replace('@PROGRAM_HEX@', () => hex)}`,
);
