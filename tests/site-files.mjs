// Where the tests of the site find it and what it is built from: the built site, the project's
// tree, the traces that the page steps through and the variants, by name.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const siteDir = process.env.SITE_DIR;
assert.ok(siteDir, 'SITE_DIR must name the built site');

// The trace that the page steps through for the program NAME ('' for the program itself), as
// the build recorded it into the site (recorder-matches-the-debugger holds it to gdb's).
export const recordedTrace = (name = '') =>
  JSON.parse(readFileSync(join(siteDir, 'traces', `${name || 'early-exit'}.json`), 'utf8'));

// What the page shows of main's local NAME at STOP of TRACE: its value as gdb printed it, or
// "not set yet".
export function shownValue(trace, stop, name = 'a') {
  const value = stop.values[trace.locals.findIndex((local) => local.name === name)];
  return value ?? 'not set yet';
}

// The variants, by name, as variants/ holds them.
export const variantNames = () =>
  readdirSync(join(sourceDir, 'variants'))
    .filter((file) => file.endsWith('.patch'))
    .map((file) => file.replace(/\.patch$/, ''))
    .sort();
