// How a program is compiled for the page, in one place: the learner's in the tab (compile-worker.js)
// and each of the lesson's variants when the site is built, by the same Clang, so that both run
// the same way. The project's build options, where WASI allows them: WASI has no exceptions to
// throw. The program is linked with the title stand-in, as the native builds link theirs.
export const options = ['-std=c++17', '-Wall', '-Wextra', '-fno-exceptions', '-O2'];

// The same, for a program to be stepped through: Clang's debug information, and no optimisation,
// so that each statement keeps its own code and each local its own place, as a debugger needs.
export const debugOptions = [...options.filter((option) => option !== '-O2'), '-g', '-O0'];

// The title stand-in's files, by name.
export const titleFiles = ['console_title.h', 'console_title_wasi.cpp'];

// What clang++ is given to compile SOURCE (the text of src/main.cpp) with the stand-in's files
// TITLE ({ name: text }): { args, files, output }, output the name of the module it writes;
// with `debug`, a module to step through.
export function compileCommand(source, title, { debug = false } = {}) {
  const output = 'program.wasm';
  return {
    args: [
      ...(debug ? debugOptions : options),
      '-Iconsole_title',
      'src/main.cpp',
      'console_title/console_title_wasi.cpp',
      '-o',
      output,
    ],
    files: { src: { 'main.cpp': source }, console_title: title },
    output,
  };
}
