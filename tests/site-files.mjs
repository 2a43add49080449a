// Where the tests of the site find it and what it is built from: the built site, the project's
// tree, the traces that gdb recorded and the variants, by name.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const siteDir = process.env.SITE_DIR;
assert.ok(siteDir, 'SITE_DIR must name the built site');

// The trace that gdb recorded for the program NAME ('' for the program itself), as committed.
export const recordedTrace = (name = '') =>
  JSON.parse(
    readFileSync(join(sourceDir, 'web', 'traces', `${name || 'early-exit'}.json`), 'utf8'),
  );

// The variants, by name, as variants/ holds them.
export const variantNames = () =>
  readdirSync(join(sourceDir, 'variants'))
    .filter((file) => file.endsWith('.patch'))
    .map((file) => file.replace(/\.patch$/, ''))
    .sort();
