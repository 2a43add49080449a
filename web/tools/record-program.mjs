// Records the trace that the page steps through for a program, under Node, as the tab records one
// for the learner's edit: the program compiled by the page's Clang with its debug information and
// no optimisation, as compile-program.mjs compiles it otherwise, and stepped through main by the
// tab's own recorder. It writes the trace as JSON, as web/traces/record-trace.py writes gdb's;
// Clang's messages go to standard error. INPUT, where given, is a file whose text the program
// reads as its standard input.
//   node record-program.mjs MAIN.cpp TITLE-FOLDER OUTPUT.json [INPUT]
import { commands } from '@yowasp/clang';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { compileCommand, titleFiles } from '../workers/compile-options.js';
import { recordTrace } from '../workers/stepping/record-trace.js';

const [sourceFile, titleFolder, traceFile, inputFile] = process.argv.slice(2);
const source = readFileSync(sourceFile, 'utf8');
const input = inputFile === undefined ? '' : readFileSync(inputFile, 'utf8');
const title = Object.fromEntries(
  titleFiles.map((name) => [name, readFileSync(join(titleFolder, name), 'utf8')]),
);
const { args, files, output } = compileCommand(source, title, { debug: true });
// Fetched first, without a word of its progress: the files are on this machine.
await commands['clang++'](null, {}, { fetchProgress: () => {} });
let compiled = null;
try {
  compiled = await commands['clang++'](args, files, {
    stderr: (bytes) => bytes && process.stderr.write(bytes),
  });
} catch (error) {
  // Clang ends with a nonzero status once it has said why.
  if (error.code === undefined) throw error;
  console.error(`${sourceFile} does not compile for the page`);
  process.exitCode = 1;
}
if (compiled) {
  const trace = recordTrace(compiled[output], { source, input });
  // As Python's json module writes it, other than ASCII escaped, so that the two read alike.
  const text = JSON.stringify(trace, null, 1).replace(
    /[^\0-\x7f]/g,
    (character) => `\\u${character.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
  writeFileSync(traceFile, `${text}\n`);
}
