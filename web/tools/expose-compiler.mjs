// Writes the compiler's script for the site: the bundle.js of @yowasp/clang, with the parts of its
// runtime that the compile worker runs the tools with exported beside the package's own API. The
// package's API fetches the compiler's files itself, and hands the browser's compiler each of them
// wrapped in a stream of its own to count its progress, a response with no address, whose machine
// code the browser therefore never keeps; the worker fetches and keeps them itself, and runs
// each tool in the package's file system, with the package's bindings.
//   node expose-compiler.mjs BUNDLE.js OUTPUT.js
import { readFileSync, writeFileSync } from 'node:fs';

const [bundle, output] = process.argv.slice(2);
// The bindings that instantiate the compiler's modules, the runtime's environment of a run (its
// arguments, streams and file system), the trees that make its file system and read it back, and
// the reader of the headers' and libraries' archive.
const names = [
  'instantiate',
  'Environment',
  'directoryFromTree',
  'directoryIntoTree',
  'unpackTarFilesystem',
];

const text = readFileSync(bundle, 'utf8');
for (const name of names) {
  const declared = text.match(
    new RegExp(`^(?:async function|function|class|var|let|const) ${name}\\b`, 'gm'),
  );
  if (declared?.length !== 1) {
    throw new Error(`${bundle} does not declare ${name} once at its top: another version?`);
  }
}
writeFileSync(
  output,
  `${text}\n// Exported for the page's compile worker (web/tools/expose-compiler.mjs).\n` +
    `export { ${names.join(', ')} };\n`,
);
