// Compiles the title stand-in for the page once, as the tab would compile it with each program,
// into the objects that each compile in the tab links with, one for a program to run and one for
// a program to step through: compiler/console_title_wasi-HASH.o, each named after the compiler,
// its command and the stand-in's two files (standInName). Any such object of an earlier build is
// removed, and NAME-FILE says the objects' names.
//   node make-stand-in.mjs STEPS.json TITLE-FOLDER COMPILER-FOLDER NAME-FILE
import { readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkFiles, standInName, stepFiles, titleFiles } from '../workers/compile-options.js';
import { runTool, version } from './compile-in-node.mjs';

const [stepsFile, titleFolder, compilerFolder, nameFile] = process.argv.slice(2);
const steps = JSON.parse(readFileSync(stepsFile, 'utf8'));
const title = Object.fromEntries(
  titleFiles.map((name) => [name, readFileSync(join(titleFolder, name), 'utf8')]),
);

const names = [];
for (const debug of [false, true]) {
  const compiled = await runTool(steps[debug ? 'standInToStep' : 'standIn'][0], {
    console_title: title,
    ...checkFiles,
  });
  if (compiled.status !== 0) {
    console.error(compiled.messages);
    throw new Error('the title stand-in does not compile for the page');
  }
  process.stderr.write(compiled.messages);
  const name = await standInName({
    compiler: version,
    header: title['console_title.h'],
    source: title['console_title_wasi.cpp'],
    debug,
  });
  writeFileSync(join(compilerFolder, name), compiled.files[stepFiles.standIn]);
  names.push(name);
}
for (const old of readdirSync(compilerFolder)) {
  if (/^console_title_wasi-[0-9a-f]+\.o$/.test(old) && !names.includes(old)) {
    rmSync(join(compilerFolder, old));
  }
}
writeFileSync(nameFile, `${names.join('\n')}\n`);
