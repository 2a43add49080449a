// Measures the page's in-tab compiler in the system's Chromium, beside a native compile of the same
// source in the same run: "Compile and run", timed by the page's own marks from the click to the
// exit status shown (performance.mark 'compile and run: asked' and '… ended'), for the unchanged
// program, whose includes the preamble stands in for, and for one with a line above its includes,
// which the preamble does not fit: first with an empty cache, the compiler fetched from 127.0.0.1
// and the button pressed as the editor opens; on a fresh load with the compiler cached, the
// button pressed 5 s after the editor opens; and a second compile in the same page. Each round has a
// browser profile of its own, as a learner's browser keeps one. Beside them, `clang++ -c` of the
// same source on this machine, and the sizes of what the editor and the compiler fetch (gzip -9).
// Prints figures; asserts nothing.
//   node bench/compile.mjs SITE-DIR [--quick]
//
// The harness sends the tab nothing but the clicks while it compiles: an observer that the tab
// runs from its first line says on the console when the page marks the end, and the harness
// reads the marks then.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { serveSite } from '../tests/serve-site.mjs';

const [siteDir, flag] = process.argv.slice(2);
const quick = flag === '--quick';
const rounds = quick ? 1 : 5;
const projectDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const original = readFileSync(join(projectDir, 'src', 'main.cpp'), 'utf8');
// A quick run, which checks that the benchmark works, times the unchanged program only.
const sources = quick
  ? { original }
  : { original, 'a line above the includes': `// edited\n${original}` };
const ended = 'compile and run: ended';

// Runs in the tab before any of its own script: says on the console each time the page marks the
// end of a compile and run.
const sayWhenEnded = (name) =>
  new PerformanceObserver((list) => {
    if (list.getEntriesByName(name).length > 0) console.debug(name);
  }).observe({ type: 'mark' });

const site = await serveSite(siteDir, '/early-exit/');
const work = mkdtempSync(join(tmpdir(), 'compile-bench-'));

async function openEditor(context) {
  const tab = await context.newPage();
  await tab.goto(site.url);
  await tab.getByRole('button', { name: 'Edit this program' }).click();
  await tab.locator('.cm-content').waitFor();
  return tab;
}

// Clicks "Compile and run" and resolves to the time from the page's mark of the click to its
// mark of the exit status shown, in ms.
async function compileAndRun(tab) {
  const marked = tab.waitForEvent('console', {
    predicate: (message) => message.text() === ended,
    timeout: 120_000,
  });
  await tab.getByRole('button', { name: 'Compile and run' }).click();
  await marked;
  return tab.evaluate((name) => {
    const [asked, end] = ['compile and run: asked', name].map(
      (mark) => performance.getEntriesByName(mark).at(-1).startTime,
    );
    if (!/exit status 0/.test(document.getElementById('status').textContent)) {
      throw new Error(`the program did not run: ${document.getElementById('status').textContent}`);
    }
    return end - asked;
  }, ended);
}

// Puts SOURCE in the editor, as a paste would.
async function setCode(tab, source) {
  await tab.locator('.cm-content').click();
  await tab.keyboard.press('Control+A');
  await tab.keyboard.insertText(source);
}

// clang++ -c of SOURCE, in ms.
function compileNatively(source) {
  const file = join(work, 'main.cpp');
  writeFileSync(file, source);
  const started = performance.now();
  execFileSync(
    'clang++',
    [
      '-std=c++17',
      '-Wall',
      '-Wextra',
      '-fno-exceptions',
      '-O2',
      `-I${join(projectDir, 'console_title')}`,
      '-c',
      file,
      '-o',
      join(work, 'main.o'),
    ],
    { cwd: work },
  );
  return performance.now() - started;
}

const times = Object.fromEntries(
  Object.keys(sources).map((name) => [name, { first: [], fresh: [], second: [], native: [] }]),
);
// Once untimed, so that every timed run finds clang++ and the headers in the system's cache.
compileNatively(original);
for (let round = 0; round < rounds; round++) {
  for (const [name, source] of Object.entries(sources)) {
    const measured = times[name];
    // Natively first, while no browser is starting or closing.
    measured.native.push(compileNatively(source));
    const profile = mkdtempSync(join(work, 'profile-'));
    const context = await chromium.launchPersistentContext(profile, launchOptions());
    await context.addInitScript(sayWhenEnded, ended);
    // The first visit: nothing kept, the button pressed at once (with the edit put in first).
    let tab = await openEditor(context);
    if (source !== original) await setCode(tab, source);
    measured.first.push(await compileAndRun(tab));
    // The visit ends once the page has kept the compiler.
    await tab.waitForFunction(
      () => performance.getEntriesByName('compiler: kept').length > 0,
      null,
      {
        timeout: 120_000,
      },
    );
    await tab.close();
    // A later visit, the edit kept, the button pressed 5 s after the editor opens; then again.
    tab = await openEditor(context);
    await sleep(5000);
    measured.fresh.push(await compileAndRun(tab));
    measured.second.push(await compileAndRun(tab));
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}
rmSync(work, { recursive: true, force: true });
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
const compilerFiles = readdirSync(compilerDir).filter((file) => !file.endsWith('.txt'));
const compilerBytes = compilerFiles.reduce(
  (sum, file) => sum + readFileSync(join(compilerDir, file)).length,
  0,
);
const compilerGzip = compilerFiles.reduce((sum, file) => sum + gzipped(join(compilerDir, file)), 0);
const preamble = compilerFiles.find((file) => file.endsWith('.pch'));

const goals = { first: 8, fresh: 3, second: 2 };
const rows = {
  first: 'first, with an empty cache',
  fresh: 'fresh load, the compiler cached',
  second: 'a second compile in the page',
  native: 'native clang++ -c, the same source',
};
console.log(`\nCompiling in the tab, the median of ${rounds} run(s) each:`);
console.log(
  `${'compile and run'.padEnd(36)} ${'ms'.padStart(7)} ${'÷ native'.padStart(9)} ${'goal'.padStart(6)}`,
);
for (const [name, measured] of Object.entries(times)) {
  console.log(`${name}:`);
  const nativeMs = median(measured.native);
  for (const [row, label] of Object.entries(rows)) {
    const ms = median(measured[row]);
    console.log(
      `  ${label.padEnd(34)} ${ms.toFixed(0).padStart(7)} ${(ms / nativeMs).toFixed(1).padStart(9)}` +
        (name === 'original' && goals[row] ? `${`≤ ${goals[row]}×`.padStart(7)}` : ''),
    );
  }
}
console.log(
  `The editor's bundle: ${kib(gzipped(join(siteDir, 'editor.js')))} KiB gzip -9. The compiler, ` +
    `with what the build prepared for it: ${(compilerBytes / 1e6).toFixed(1)} MB, ` +
    `${(compilerGzip / 1e6).toFixed(1)} MB gzip -9; of which the preamble, ${preamble}: ` +
    `${(readFileSync(join(compilerDir, preamble)).length / 1e6).toFixed(1)} MB, ` +
    `${(gzipped(join(compilerDir, preamble)) / 1e6).toFixed(1)} MB gzip -9.`,
);
