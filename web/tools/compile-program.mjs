// Compiles a variant of the program for the page: a WASI module made by the same Clang, with the
// same options and the same title stand-in, that compiles the learner's edits in the tab, so
// that the page runs both the same way. Clang's messages go to standard error.
//   node compile-program.mjs MAIN.cpp TITLE-FOLDER OUTPUT.wasm
import { commands } from '@yowasp/clang';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { compileCommand, titleFiles } from '../workers/compile-options.js';

const [source, titleFolder, wasm] = process.argv.slice(2);
const title = Object.fromEntries(
  titleFiles.map((name) => [name, readFileSync(join(titleFolder, name), 'utf8')]),
);
const { args, files, output } = compileCommand(readFileSync(source, 'utf8'), title);
// Fetched first, without a word of its progress: the files are on this machine.
await commands['clang++'](null, {}, { fetchProgress: () => {} });
try {
  const result = await commands['clang++'](args, files, {
    stderr: (bytes) => bytes && process.stderr.write(bytes),
  });
  writeFileSync(wasm, result[output]);
} catch (error) {
  // Clang ends with a nonzero status once it has said why.
  if (error.code === undefined) throw error;
  console.error(`${source} does not compile for the page`);
  process.exitCode = 1;
}
