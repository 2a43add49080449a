// Writes the site's compiler/compile-steps.json, which the tab compiles by: the driver's jobs
// (list-driver-jobs.mjs), with the size of each of the compiler's files that a compile fetches,
// the stand-in's objects and the preamble among them, for the tab to tell the progress of their
// download as one, whatever the host says of their lengths.
//   node make-compile-steps.mjs JOBS.json COMPILER-FOLDER
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [jobsFile, compilerFolder] = process.argv.slice(2);
const steps = JSON.parse(readFileSync(jobsFile, 'utf8'));
steps.sizes = Object.fromEntries(
  readdirSync(compilerFolder)
    .filter((name) => /\.(wasm|tar|o|pch)$/.test(name))
    .sort()
    .map((name) => [name, statSync(join(compilerFolder, name)).size]),
);
writeFileSync(join(compilerFolder, 'compile-steps.json'), `${JSON.stringify(steps, null, 1)}\n`);
