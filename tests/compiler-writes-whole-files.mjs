// The compile worker's writes into the compiler's file system, which keep room for a file to grow
// (web/workers/growing-writes.js): each sequence of writes, truncations and resizes leaves the
// file holding the bytes that a file on disk would, and never the bytes of a file it was made
// from.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const site = process.env.SITE_DIR;
const { Environment, directoryFromTree, directoryIntoTree } = await import(
  pathToFileURL(join(site, 'compiler', 'bundle.js'))
);
const { growWritesInPlace } = await import(pathToFileURL(join(site, 'growing-writes.js')));
growWritesInPlace(Environment);
const { Descriptor } = new Environment().exports.fs;

const bytes = (text) => new TextEncoder().encode(text);
const text = (data) => new TextDecoder().decode(data);

// Runs STEPS on the file f, in a folder made from TREE, as a tool's calls would; the folder's
// files after, as the worker reads them back.
function run(tree, steps) {
  const root = directoryFromTree(tree);
  const folder = new Descriptor(root);
  const open = (flags = {}) => folder.openAt({}, 'f', { create: true, ...flags }, {});
  let stream = null;
  for (const [what, ...args] of steps) {
    if (what === 'open') stream = open().writeViaStream(BigInt(args[0] ?? 0));
    if (what === 'truncate') stream = open({ truncate: true }).writeViaStream(0n);
    if (what === 'write') stream.write(bytes(args[0]));
    if (what === 'resize') open().setSize(BigInt(args[0]));
  }
  return directoryIntoTree(root, { decodeASCII: false });
}

const many = Array.from({ length: 3000 }, (_, i) => `${i},`);
const cases = [
  {
    name: 'writes one after another',
    steps: [['open'], ...many.map((w) => ['write', w])],
    file: many.join(''),
  },
  {
    name: 'a write over the middle',
    steps: [['open'], ['write', 'abcdef'], ['open', 2], ['write', 'XY']],
    file: 'abXYef',
  },
  {
    name: 'a write that runs past the end',
    steps: [['open'], ['write', 'abc'], ['open', 2], ['write', 'XYZ']],
    file: 'abXYZ',
  },
  {
    name: 'truncated, then written',
    steps: [['open'], ['write', 'a long first text'], ['truncate'], ['write', 'new']],
    file: 'new',
  },
  {
    name: 'made shorter, then written past its end',
    steps: [['open'], ['write', 'abcdefgh'], ['resize', 2], ['open', 4], ['write', 'Z']],
    file: 'ab\0\0Z',
  },
  {
    name: 'made shorter, then longer, then written',
    steps: [
      ['open'],
      ['write', 'abcdefgh'],
      ['resize', 2],
      ['resize', 6],
      ['open', 6],
      ['write', 'Z'],
    ],
    file: 'ab\0\0\0\0Z',
  },
  {
    name: 'made longer, then written',
    steps: [['open'], ['write', 'ab'], ['resize', 4], ['open', 4], ['write', 'Z']],
    file: 'ab\0\0Z',
  },
  {
    name: 'two streams on one file',
    steps: [['open'], ['write', 'abcd'], ['open', 1], ['write', 'X'], ['open', 4], ['write', 'ef']],
    file: 'aXcdef',
  },
];

test('a file holds what was written to it, at each offset', async (t) => {
  for (const { name, steps, file } of cases) {
    await t.test(name, () =>
      assert.equal(JSON.stringify(text(run({}, steps).f)), JSON.stringify(file)),
    );
  }
});

test('a file written over leaves the bytes it was made from as they were', () => {
  const given = bytes('given bytes');
  const after = run({ f: given }, [
    ['open', 6],
    ['write', 'BYTES, and more'],
  ]);
  assert.equal(text(after.f), 'given BYTES, and more');
  assert.equal(text(given), 'given bytes');
});
