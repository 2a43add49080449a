// How a program is compiled for the page, in one place: the learner's in the tab (compile-worker.js)
// and each of the lesson's variants when the site is built, by the same Clang, so that both run
// the same way. The project's build options, where WASI allows them: WASI has no exceptions to
// throw. The program is linked with the title stand-in, as the native builds link theirs.
import { checkHandlers } from './checks.js';

// Clang's checks of what C++ leaves undefined, each of which ends the program where it fails,
// through a handler of the page's (checks.js), so that a program that divides by zero or follows
// a null pointer stops there, however it was compiled: in the learner's own code, not the
// library's headers, which are the compiler's to trust and would cost each compile their checks
// (checkFiles' ignore list); and not the check of an object's size, which Clang makes only where
// it optimises, so that a program run and stepped through is checked alike. A loop without end
// runs as written, for Clang may otherwise take one that does nothing for a loop that ends. With
// the line tables, which name the line where a program stopped otherwise (faults/find-fault.js).
// The checks' handlers are the page's, imported: the linker is given their names in a file.
export const checkFiles = {
  'checks.syms': `${checkHandlers.join('\n')}\n`,
  'checks.ignore': 'src:/usr/include/*\n',
};
const checks = [
  '-fsanitize=undefined',
  '-fno-sanitize=object-size',
  '-fsanitize-ignorelist=checks.ignore',
  '-fno-sanitize-recover=undefined',
  '-fno-finite-loops',
];
export const options = [
  '-std=c++17',
  '-Wall',
  '-Wextra',
  '-fno-exceptions',
  '-O2',
  ...checks,
  '-gline-tables-only',
  // The stand-in's folder, in the line tables, as the compiler names it where it includes the
  // stand-in's header itself, not as the preamble's header has it, which names it from the root.
  '-fdebug-prefix-map=/console_title=console_title',
];

// The same, for a program to be stepped through: Clang's debug information, and no optimisation,
// so that each statement keeps its own code and each local its own place, as a debugger needs.
export const debugOptions = [
  ...options.filter((option) => option !== '-O2' && option !== '-gline-tables-only'),
  '-g',
  '-O0',
];

// How the linker lays out a program's memory: its stack first, below its data, so that calls that
// go too deep run off the bottom of memory and stop there, rather than write over the program's
// data and its library's; and the stack's pointer exported, by which the runner tells such a stop
// from a stray pointer's. The checks' handlers may be imported (checkFiles), and only they.
export const linkOptions = [
  '-Wl,--stack-first',
  '-Wl,--export=__stack_pointer',
  '-Wl,--allow-undefined-file=checks.syms',
];

// The title stand-in's files, by name.
export const titleFiles = ['console_title.h', 'console_title_wasi.cpp'];

// What clang++ is given to compile SOURCE (the text of src/main.cpp) with the stand-in's files
// TITLE ({ name: text }): { args, files, output }, output the name of the module it writes;
// with `debug`, a module to step through. The compiler's driver runs each step of it.
export function compileCommand(source, title, { debug = false } = {}) {
  const output = 'program.wasm';
  return {
    args: [
      ...(debug ? debugOptions : options),
      ...linkOptions,
      '-Iconsole_title',
      'src/main.cpp',
      'console_title/console_title_wasi.cpp',
      '-o',
      output,
    ],
    files: { src: { 'main.cpp': source }, console_title: title, ...checkFiles },
    output,
  };
}

// The tab's way, which spares each compile the driver and all that is the same every time: Clang's
// compiler proper (clang -cc1) and the linker (wasm-ld) are run directly, with the arguments that
// the driver gave for them when the site was built (tools/list-driver-jobs.mjs takes them from
// the driver's -### for each command below); the stand-in is compiled once then, into an object
// that each program is linked with; and the lines that begin the original src/main.cpp, its
// includes, are compiled once then too, into a precompiled header, the preamble, which stands in
// for those lines in any program that begins with exactly them. The tab makes a preamble the same
// way for the lines that begin any other program, and for a program to be stepped through, with
// the options of a program to be stepped through.
// The files of the steps, by the names they have in the compiler's file system.
export const stepFiles = {
  preambleHeader: 'src/main-preamble.h',
  preamble: 'preamble.pch',
  standIn: 'console_title_wasi.o',
  main: 'main.o',
  program: 'program.wasm',
};
const { preambleHeader } = stepFiles;
const standIn = (flags) => [
  ...flags,
  '-Iconsole_title',
  '-c',
  'console_title/console_title_wasi.cpp',
  '-o',
  stepFiles.standIn,
];
const program = (flags, ...withPreamble) => [
  ...flags,
  ...linkOptions,
  '-Iconsole_title',
  ...withPreamble,
  'src/main.cpp',
  stepFiles.standIn,
  '-o',
  stepFiles.program,
];
// With Clang's own option for a header that stands for the start of a program: the templates
// that it uses are instantiated once, in the header, rather than in each program.
const preamble = (flags) => [
  ...flags,
  '-Iconsole_title',
  '-fpch-instantiate-templates',
  '-x',
  'c++-header',
  preambleHeader,
  '-o',
  stepFiles.preamble,
];
export const driverCommands = {
  standIn: standIn(options),
  preamble: preamble(options),
  program: program(options),
  programWithPreamble: program(options, '-include-pch', stepFiles.preamble),
  standInToStep: standIn(debugOptions),
  preambleToStep: preamble(debugOptions),
  programToStep: program(debugOptions),
  programToStepWithPreamble: program(debugOptions, '-include-pch', stepFiles.preamble),
};

// LINE as the preprocessor sees it, without its comments, where a comment before it (IN_COMMENT)
// may go on into it: { code, inComment }, inComment where a comment goes on past it; or null for
// a line with a quote that does not close on it.
function withoutComments(line, inComment) {
  let code = '';
  for (let i = 0; i < line.length; i++) {
    if (inComment) {
      if (line.startsWith('*/', i)) {
        inComment = false;
        i++;
      }
    } else if (line.startsWith('/*', i)) {
      inComment = true;
      code += ' ';
      i++;
    } else if (line.startsWith('//', i)) {
      break;
    } else if (line[i] === '"' || line[i] === "'") {
      const close = line.indexOf(line[i], i + 1);
      if (close < 0) return null;
      code += line.slice(i, close + 1);
      i = close;
    } else {
      code += line[i];
    }
  }
  return { code, inComment };
}

// The lines that begin SOURCE and that the preamble can stand for, as clangd makes one: up to
// the first line that is not a preprocessor line, a comment or blank, ending with its last
// directive, outside any comment, conditional or continued line. Only the directives that a
// precompiled header holds as they are written are taken: includes, conditionals and macros; a
// #pragma or #line (which could say something of the program's own file) ends the preamble
// before it. '' where the source begins otherwise.
const preambleDirectives = new Set([
  'include',
  'if',
  'ifdef',
  'ifndef',
  'elif',
  'elifdef',
  'elifndef',
  'else',
  'endif',
  'define',
  'undef',
]);
export function preambleOf(source) {
  let end = 0;
  let depth = 0;
  let inComment = false;
  let continued = false;
  for (let at = 0; at < source.length;) {
    const next = source.indexOf('\n', at);
    if (next < 0) break;
    const seen = withoutComments(source.slice(at, next), inComment);
    if (seen === null) break;
    const { code } = seen;
    inComment = seen.inComment;
    const wasContinued = continued;
    continued = !inComment && code.endsWith('\\');
    if (!wasContinued && code.trim() !== '') {
      const directive = /^\s*#\s*(\w*)/.exec(code)?.[1];
      if (directive === undefined || !preambleDirectives.has(directive)) break;
      if (directive.startsWith('if')) depth++;
      if (directive === 'endif') depth--;
    }
    at = next + 1;
    if (code.trim() !== '' && !inComment && !continued && depth === 0) end = at;
  }
  return source.slice(0, end);
}

// What the header for SOURCE's preamble is made from: { block, text, lines }, BLOCK the preamble
// (preambleOf), TEXT the lines of the header's source and LINES the program's line at each of
// them, or null where each is the program's own. A block of includes alone, between comments and blank lines,
// is made from its includes, one to a line: a program that begins with the same includes in the
// same order finds the same header, whatever its comments say and wherever its blank lines are.
// Clang names an include's line in its messages ("In file included from"), and never shows the
// line itself, so that asWithoutPreamble can give each message the program's own line. A block
// with any other directive is made from itself, for Clang may show a macro's line as written.
export function headerSourceOf(source) {
  const block = preambleOf(source);
  const includes = [];
  let inComment = false;
  block.split('\n').forEach((line, i) => {
    const seen = withoutComments(line, inComment);
    inComment = seen.inComment;
    if (seen.code.trim() !== '') includes.push({ code: seen.code.trim(), line: i + 1 });
  });
  const includesOnly = includes.every(
    ({ code }) => /^#\s*include\s*[<"]/.test(code) && !code.endsWith('\\'),
  );
  if (!includesOnly) return { block, text: block, lines: null };
  return {
    block,
    text: includes.map(({ code }) => `${code}\n`).join(''),
    lines: includes.map(({ line }) => line),
  };
}

const hash = async (parts) => {
  const bytes = new TextEncoder().encode(JSON.stringify(parts));
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest.slice(0, 8), (byte) => byte.toString(16).padStart(2, '0')).join('');
};

// The names of what the build prepares, in compiler/, made from a hash of all that each is made
// from: the compiler (the version of @yowasp/clang that it reports), the options, and the text
// of each file. Clang's file system in the tab has no times, by which Clang would see that a
// header was made from files since changed: a file made from anything else has another name, so
// that the tab, which makes the name from what it compiles with, never asks for it.
// With `debug`, the preamble of a program to be stepped through.
export const preambleName = async ({ compiler, preamble, header, debug = false }) => {
  const command = debug ? driverCommands.preambleToStep : driverCommands.preamble;
  return `preamble-${await hash(['preamble', compiler, command, preamble, header])}.pch`;
};
// With `debug`, the stand-in's object for a program to be stepped through.
export const standInName = async ({ compiler, header, source, debug = false }) => {
  const command = debug ? driverCommands.standInToStep : driverCommands.standIn;
  return `console_title_wasi-${await hash(['stand-in', compiler, command, header, source])}.o`;
};

// Clang's messages about a program compiled with the preamble, as they would read without it.
// The header is included where the program's first line is, and names the files it holds as
// Clang found them from its working folder, the root: "In file included from src/main.cpp:1:"
// and "In file included from /src/main-preamble.h:11:" read "In file included from
// src/main.cpp:11:", and "/console_title/console_title.h" reads "console_title/console_title.h".
// With LINES (headerSourceOf), the header's line K is the program's line LINES[K - 1].
const ownFile = /^(In file included from )?\/((?:src|console_title)\/[^:]*):(\d+)/;
export function asWithoutPreamble(messages, lines = null) {
  const split = messages.split('\n');
  return split
    .filter(
      (line, i) =>
        line !== 'In file included from src/main.cpp:1:' ||
        ownFile.exec(split[i + 1] ?? '')?.[2] !== preambleHeader,
    )
    .map((line) =>
      line.replace(ownFile, (_, includedFrom = '', name, at) =>
        name === preambleHeader
          ? `${includedFrom}src/main.cpp:${lines ? lines[Number(at) - 1] : at}`
          : `${includedFrom}${name}:${at}`,
      ),
    )
    .join('\n');
}

// Compiles SOURCE in the tab's way, running each tool with `run(args, files)`, which resolves to
// { status, files, messages }: STEPS is compile-steps.json; TITLE the stand-in's files, by name;
// STAND_IN the stand-in's objects, { program, toStep }; PREAMBLE { text, header, debug }, the
// lines that the precompiled header was made from (headerSourceOf) and the header, made for a
// program to step through where debug is true, or null; with DEBUG, a program to step through,
// which a preamble made for one only stands in for. Resolves to { wasm, messages, withPreamble },
// wasm null where Clang or the linker said why there is none.
export async function compileInSteps(run, { steps, source, title, standIn, preamble, debug }) {
  const usable = preamble !== null && Boolean(preamble.debug) === Boolean(debug);
  // The program's own preamble, where the header was made from what it is made from; or the
  // header's lines, where the program begins with them.
  const own = headerSourceOf(source);
  let [standsFor, lines] = [null, null];
  if (usable && own.text === preamble.text) [standsFor, lines] = [own.block, own.lines];
  else if (usable && source.startsWith(preamble.text)) standsFor = preamble.text;
  const withPreamble = standsFor !== null;
  // The preamble's lines stay in the program's file, blank, so that every line keeps its number.
  const main = withPreamble
    ? standsFor.replace(/[^\n]+/g, '') + source.slice(standsFor.length)
    : source;
  const files = {
    src: withPreamble
      ? { 'main.cpp': main, 'main-preamble.h': preamble.text }
      : { 'main.cpp': main },
    console_title: { 'console_title.h': title['console_title.h'] },
    ...checkFiles,
    ...(withPreamble ? { [stepFiles.preamble]: preamble.header } : {}),
  };
  const [compile, link] = debug
    ? withPreamble
      ? steps.programToStepWithPreamble
      : steps.programToStep
    : withPreamble
      ? steps.programWithPreamble
      : steps.program;
  const compiled = await run(compile, files);
  const messages = withPreamble ? asWithoutPreamble(compiled.messages, lines) : compiled.messages;
  if (compiled.status !== 0) return { wasm: null, messages, withPreamble };
  const linked = await run(link, {
    [stepFiles.main]: compiled.files[stepFiles.main],
    [stepFiles.standIn]: debug ? standIn.toStep : standIn.program,
    ...checkFiles,
  });
  return {
    wasm: linked.status === 0 ? linked.files[stepFiles.program] : null,
    messages: messages + linked.messages,
    withPreamble,
  };
}
