// The page's compiler (@yowasp/clang) under Node, as the build's steps and the tests run it: each
// tool in the compiler's own file system, as the tab runs it; the driver's jobs for a command, as
// its -### lists them; and a compile in the tab's way (compileInSteps), with the parts that the
// build prepared for it in the site's compiler/ folder.
import { Exit, runLLVM, version } from '@yowasp/clang';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  checkFiles,
  compileInSteps,
  headerSourceOf,
  preambleName,
  standInName,
  stepFiles,
  titleFiles,
} from '../workers/compile-options.js';

export { version };

// Fetched first, without a word of its progress: the files are on this machine.
await runLLVM(null, {}, { fetchProgress: () => {} });

// Runs ARGS, a tool of the compiler and its arguments ('clang++', '-cc1', ... or 'wasm-ld', ...),
// on FILES ({ name: text, bytes or folder }), and resolves to { status, files, messages }: its exit
// status, its file system after the run, and what it wrote to standard output and error.
export async function runTool(args, files) {
  const decoder = new TextDecoder();
  let messages = '';
  const collect = (bytes) => {
    if (bytes) messages += decoder.decode(bytes, { stream: true });
  };
  const streams = { stdout: collect, stderr: collect, decodeASCII: false };
  try {
    return { status: 0, files: await runLLVM(args, files, streams), messages };
  } catch (error) {
    if (!(error instanceof Exit)) throw error;
    return { status: error.code, files: error.files, messages };
  }
}

// The jobs that clang++ ARGS would run on FILES, as its -### lists them: each a tool and its
// arguments, as runTool takes them.
export async function driverJobs(args, files) {
  const listed = await runTool(['clang++', '-###', ...args], files);
  if (listed.status !== 0) throw new Error(`clang++ -### ${args.join(' ')}:\n${listed.messages}`);
  // Each job on a line of its own, every argument in double quotes, with \ before " \ and $.
  return listed.messages
    .split('\n')
    .filter((line) => line.startsWith(' "'))
    .map((line) =>
      Array.from(line.matchAll(/ "((?:[^"\\]|\\.)*)"/g), ([, quoted]) =>
        quoted.replace(/\\(.)/g, '$1'),
      ).filter((argument, index) => index > 0 || argument !== ''),
    );
}

// What a compile in the tab's way needs besides the learner's source, as the tab gets it: the
// steps, the stand-in's files and objects, and the preamble of MAIN (the original src/main.cpp)
// with its header, where the site has the one that the tab would name, from the site's COMPILER
// folder and TITLE_FOLDER.
export async function preparedParts(compilerFolder, main, titleFolder) {
  const title = Object.fromEntries(
    titleFiles.map((name) => [name, readFileSync(join(titleFolder, name), 'utf8')]),
  );
  const header = title['console_title.h'];
  const { text } = headerSourceOf(main);
  const read = async (name) => new Uint8Array(readFileSync(join(compilerFolder, await name)));
  const standIn = (debug) =>
    read(
      standInName({ compiler: version, header, source: title['console_title_wasi.cpp'], debug }),
    );
  const headerFile =
    text === ''
      ? null
      : join(compilerFolder, await preambleName({ compiler: version, preamble: text, header }));
  return {
    steps: JSON.parse(readFileSync(join(compilerFolder, 'compile-steps.json'), 'utf8')),
    title,
    standIn: { program: await standIn(false), toStep: await standIn(true) },
    preamble:
      headerFile && existsSync(headerFile)
        ? { text, header: new Uint8Array(readFileSync(headerFile)) }
        : null,
  };
}

// Compiles SOURCE as the tab does, with PARTS from preparedParts; PARTS.preamble null for a
// compile without it; with DEBUG, to step through. Resolves as compileInSteps does.
export const compileAsTheTab = (source, parts, { debug = false } = {}) =>
  compileInSteps(runTool, { ...parts, source, debug });

// The preamble of the lines that begin SOURCE (a program, or those lines alone), made as the tab
// makes one for a program that begins with them (from what headerSourceOf gives), with PARTS from
// preparedParts; with DEBUG, for a program to step through. As compileInSteps takes it:
// { text, header, debug }.
export async function makePreamble(parts, source, { debug = false } = {}) {
  const { text } = headerSourceOf(source);
  const made = await runTool((debug ? parts.steps.preambleToStep : parts.steps.preamble)[0], {
    src: { 'main-preamble.h': text },
    console_title: { 'console_title.h': parts.title['console_title.h'] },
    ...checkFiles,
  });
  if (made.status !== 0)
    throw new Error(`the lines do not compile into a header:\n${made.messages}`);
  return { text, header: made.files[stepFiles.preamble], debug };
}
