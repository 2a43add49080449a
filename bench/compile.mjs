// Measures the page's in-tab compiler in the system's Chromium, beside a native compile of the same
// source, all in one run, five times each: "Compile and run" of the unchanged program, timed from
// the click to the exit status shown, on a fresh load with an empty cache and again with the
// compiler cached, and `clang++ -c` of src/main.cpp on this machine. Also the sizes of what the
// editor and the compiler fetch (gzip -9). Prints figures; asserts nothing.
//   node bench/compile.mjs SITE-DIR [--quick]
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { serveSite } from '../tests/serve-site.mjs';

const [siteDir, flag] = process.argv.slice(2);
const runs = flag === '--quick' ? 1 : 5;
const projectDir = join(dirname(fileURLToPath(import.meta.url)), '..');

const site = await serveSite(siteDir, '/early-exit/');
const browser = await chromium.launch(launchOptions());

// Opens the editor and times one "Compile and run", in ms.
async function compileAndRun(tab) {
  await tab.getByRole('button', { name: 'Edit this program' }).click();
  await tab.locator('.cm-content').waitFor();
  const started = performance.now();
  await tab.getByRole('button', { name: 'Compile and run' }).click();
  await tab.locator('#status').filter({ hasText: 'exit status' }).waitFor({ timeout: 120_000 });
  return performance.now() - started;
}

const first = [];
const cached = [];
const native = [];
const nativeOut = mkdtempSync(join(tmpdir(), 'native-compile-'));
for (let run = 0; run < runs; run++) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(site.url);
  first.push(await compileAndRun(tab));
  // A later visit: the page and the compiler come from the cache, the compiler is compiled anew.
  await tab.reload();
  cached.push(await compileAndRun(tab));
  await context.close();

  const started = performance.now();
  execFileSync(
    'clang++',
    [
      '-std=c++17',
      '-Wall',
      '-Wextra',
      '-fno-exceptions',
      '-O2',
      '-Iconsole_title',
      '-c',
      'src/main.cpp',
      '-o',
      join(nativeOut, 'main.o'),
    ],
    { cwd: projectDir },
  );
  native.push(performance.now() - started);
}
rmSync(nativeOut, { recursive: true, force: true });
await browser.close();
site.close();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
// The compiler's core is 73 MB, far more than execFileSync holds by default.
const gzipped = (path) => execFileSync('gzip', ['-9c', path], { maxBuffer: 2 ** 30 }).length;
const kib = (bytes) => (bytes / 1024).toFixed(1);
const compilerDir = join(siteDir, 'compiler');
const compilerFiles = readdirSync(compilerDir).filter((name) => /\.(wasm|tar|js)$/.test(name));
const compilerBytes = compilerFiles.reduce(
  (sum, name) => sum + readFileSync(join(compilerDir, name)).length,
  0,
);
const compilerGzip = compilerFiles.reduce((sum, name) => sum + gzipped(join(compilerDir, name)), 0);

const [firstMs, cachedMs, nativeMs] = [first, cached, native].map(median);
const row = (name, ms) =>
  console.log(
    `${name.padEnd(34)} ${ms.toFixed(0).padStart(9)} ${(ms / nativeMs).toFixed(1).padStart(9)}`,
  );
console.log(`\nCompiling in the tab, the median of ${runs} run(s) each:`);
console.log(`${'compile and run'.padEnd(34)} ${'ms'.padStart(9)} ${'÷ native'.padStart(9)}`);
row('first, with an empty cache', firstMs);
row('with the compiler cached', cachedMs);
row('native clang++ -c, the same source', nativeMs);
console.log(
  `The editor's bundle: ${kib(gzipped(join(siteDir, 'editor.js')))} KiB gzip -9. The compiler: ` +
    `${(compilerBytes / 1e6).toFixed(1)} MB, ${(compilerGzip / 1e6).toFixed(1)} MB gzip -9.`,
);
console.log(
  `Note: a cached compile and run takes ${(cachedMs / nativeMs).toFixed(1)}× a native compile ` +
    `(the goal is within 5×), the first ${(firstMs / nativeMs).toFixed(1)}×, download included.`,
);
