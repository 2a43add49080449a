// Writes the site's offline-manifest.json, the list of the files that its offline worker keeps,
// from the files as built: every file but the compiler's, by its address relative to the site,
// with the SHA-256 of its content; the site's version, a hash of them all, which changes whenever
// any of them does; and the compiler's version, a hash of the files in compiler/, which the worker
// keeps apart, and only once the learner has compiled. The worker names its caches after the two
// versions, so that a new build replaces the old one's files as a whole.
//   node make-offline-manifest.mjs SITE
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [site] = process.argv.slice(2);
const manifest = 'offline-manifest.json';

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

// The site's files under PREFIX (a folder's address, ending in /), in a fixed order.
const filesUnder = (prefix = '') =>
  readdirSync(join(site, prefix))
    .sort()
    .flatMap((name) =>
      statSync(join(site, prefix, name)).isDirectory()
        ? filesUnder(`${prefix}${name}/`)
        : [`${prefix}${name}`],
    );

const hashesOf = (addresses) =>
  Object.fromEntries(
    addresses.map((address) => [address, sha256(readFileSync(join(site, address)))]),
  );
const versionOf = (hashes) =>
  sha256(
    Object.entries(hashes)
      .map(([address, hash]) => `${hash}  ${address}\n`)
      .join(''),
  ).slice(0, 16);

const all = filesUnder().filter((address) => address !== manifest);
const inCompiler = (address) => address.startsWith('compiler/');
const files = hashesOf(all.filter((address) => !inCompiler(address)));
const compiler = hashesOf(all.filter(inCompiler));

writeFileSync(
  join(site, manifest),
  `${JSON.stringify({ version: versionOf(files), compiler: versionOf(compiler), files }, null, 1)}\n`,
);
