// Makes the program's preambles, as clangd makes one: the lines that begin src/main.cpp, up to its
// first line of code (as headerSourceOf gives them), compiled once by the page's compiler, with
// the tab's own commands, into a precompiled header that stands in for those lines in each
// compile in the tab of a program that begins with them, and into one for such a program to be
// stepped through: compiler/preamble-HASH.pch, each named after the compiler, the command, those
// lines and the stand-in's header that they include (preambleName). Any header of an earlier
// build is removed, and NAME-FILE says the headers' names, a line each.
//   node make-preamble.mjs STEPS.json MAIN.cpp TITLE-FOLDER COMPILER-FOLDER NAME-FILE
import { readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkFiles, headerSourceOf, preambleName, stepFiles } from '../workers/compile-options.js';
import { runTool, version } from './compile-in-node.mjs';

const [stepsFile, main, titleFolder, compilerFolder, nameFile] = process.argv.slice(2);
const steps = JSON.parse(readFileSync(stepsFile, 'utf8'));
const preamble = headerSourceOf(readFileSync(main, 'utf8')).text;
const header = readFileSync(join(titleFolder, 'console_title.h'), 'utf8');
if (preamble === '') throw new Error(`${main} begins with no lines for a preamble`);

const names = [];
for (const debug of [false, true]) {
  const made = await runTool((debug ? steps.preambleToStep : steps.preamble)[0], {
    src: { 'main-preamble.h': preamble },
    console_title: { 'console_title.h': header },
    ...checkFiles,
  });
  if (made.status !== 0) {
    console.error(made.messages);
    throw new Error(`the lines that begin ${main} do not compile into a header`);
  }
  process.stderr.write(made.messages);
  const name = await preambleName({ compiler: version, preamble, header, debug });
  writeFileSync(join(compilerFolder, name), made.files[stepFiles.preamble]);
  names.push(name);
}
for (const old of readdirSync(compilerFolder)) {
  if (/^preamble-[0-9a-f]+\.pch$/.test(old) && !names.includes(old))
    rmSync(join(compilerFolder, old));
}
writeFileSync(nameFile, `${names.join('\n')}\n`);
