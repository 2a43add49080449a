// The site publishes each of its files at an address that links, bookmarks, caches and other
// pages rely on: the build writes exactly these, wherever their sources stand in the tree. A file
// that moves, or one that the build stops writing, is an address that breaks; one that it starts
// writing is listed here when it is meant to be.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { siteDir, variantNames } from './site-files.mjs';

const published = [
  'index.html',
  'no-script.css',
  'early-exit-rest.wasm',
  // The page's modules, loaded as the learner asks for each part.
  'page.js',
  'lesson.js',
  'page-link.js',
  'run-program.js',
  'source-scroll.js',
  'step-view.js',
  'trace-words.js',
  'variant-chooser.js',
  'run-in-worker.js',
  'editor.js',
  'editor.css',
  'compile-and-run.js',
  'offline.js',
  // The workers, and what they import.
  'compile-worker.js',
  'compile-options.js',
  'growing-writes.js',
  'run-worker.js',
  'step-worker.js',
  'wasi.js',
  'checks.js',
  'find-fault.js',
  'offline-worker.js',
  // The list of the site's files that the offline worker keeps.
  'offline-manifest.json',
  // What an in-tab compile needs besides the learner's source, and the compiler itself.
  'sources/main.cpp',
  'sources/console_title.h',
  'sources/console_title_wasi.cpp',
  'compiler/bundle.js',
  'compiler/llvm-resources.tar',
  'compiler/llvm.core.wasm',
  'compiler/llvm.core2.wasm',
  'compiler/llvm.core3.wasm',
  'compiler/llvm.core4.wasm',
  'compiler/LICENSE-LLVM.txt',
  'compiler/LICENSE-wasi-libc-MIT.txt',
  'compiler/LICENSE-yowasp-clang.txt',
  'compiler/README.txt',
  // What the build prepares for the tab's compiles: the jobs of each compile, and the preamble
  // and the title stand-in's objects, named by a hash of what they are made from.
  'compiler/compile-steps.json',
  /^compiler\/preamble-[0-9a-f]{16}\.pch$/,
  /^compiler\/console_title_wasi-[0-9a-f]{16}\.o$/,
  // The program's trace, and each variant's trace, data and program.
  'traces/early-exit.json',
  ...variantNames().flatMap((name) => [
    `traces/${name}.json`,
    `variants/${name}.json`,
    `programs/${name}.wasm`,
  ]),
];

const filesUnder = (folder, prefix = '') =>
  readdirSync(join(folder, prefix), { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory()
      ? filesUnder(folder, `${prefix}${entry.name}/`)
      : [`${prefix}${entry.name}`],
  );

test('the site holds exactly the files it publishes, each at its own address', () => {
  const held = filesUnder(siteDir);
  const names = (address, file) =>
    address instanceof RegExp ? address.test(file) : address === file;
  assert.deepEqual(
    {
      missing: published.filter((address) => !held.some((file) => names(address, file))),
      unlisted: held.filter((file) => !published.some((address) => names(address, file))),
    },
    { missing: [], unlisted: [] },
  );
});
