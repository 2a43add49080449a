// Measures the page's in-tab compiler in the system's Chromium, beside a native compile of the same
// source in the same run: "Compile and run", timed by the page's own marks from the click to the
// exit status shown (performance.mark 'compile and run: asked' and '… ended'), and "Step through
// it", from its click to the first step shown ('step through: asked' and '… shown'), for the
// unchanged program, whose includes the site's preamble stands in for, for one with a line above
// its includes, and for learner programs that begin with the includes most begin with, or none:
// first with an empty cache, the compiler fetched from 127.0.0.1 and the button pressed as the
// editor opens; on a fresh load with the compiler cached (and the preamble that the first visit
// made, where the site has none), the button pressed 5 s after the editor opens; a second compile
// in the same page; then "Step through it", twice (the first makes its preamble, where none is
// kept, and the second comes once it is made); and a link to a step of the program (#code=…&step=4) opened in a new tab, timed from the
// tab's start. Each round has a browser profile of its own, as a learner's browser keeps one.
// Beside them, `clang++ -c` of the same source on this machine, and the sizes of what the editor
// and the compiler fetch (gzip -9). Prints figures; asserts nothing.
//   node bench/compile.mjs SITE-DIR [--quick]
//
// The harness sends the tab nothing but the clicks while it compiles: an observer that the tab
// runs from its first line says on the console when the page marks an end, and the harness
// reads the marks then.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { serveSite } from '../tests/serve-site.mjs';
import { preambleOf } from '../web/workers/compile-options.js';

const [siteDir, flag] = process.argv.slice(2);
const quick = flag === '--quick';
const rounds = quick ? 1 : 5;
const projectDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const original = readFileSync(join(projectDir, 'src', 'main.cpp'), 'utf8');
// A learner's program as most begin: INCLUDES, then BODY, a loop that sums and what it writes.
const learner = (includes, body) =>
  `${includes}using namespace std;\n\nint main()\n{\n${body}    return 0;\n}\n`;
const loop =
  '    int total = 0;\n    for (int i = 1; i <= 10; i++) {\n        total += i;\n    }\n';
// A quick run, which checks that the benchmark works, times the unchanged program only.
const sources = quick
  ? { original }
  : {
      original,
      'a line above the includes': `// edited\n${original}`,
      '<iostream> alone': learner('#include <iostream>\n', `${loop}    cout << total << endl;\n`),
      '<iostream>, <string>, <vector>': learner(
        '#include <iostream>\n#include <string>\n#include <vector>\n',
        `${loop}    vector<int> v(3, total);\n    string s = "total ";\n` +
          '    cout << s << v[2] << endl;\n',
      ),
      'no includes': `int main()\n{\n${loop}    return total == 55 ? 0 : 1;\n}\n`,
    };
const marks = { ran: 'compile and run: ended', stepped: 'step through: shown' };

// Runs in the tab before any of its own script: says on the console each time the page marks
// one of NAMES.
const sayWhenMarked = (names) =>
  new PerformanceObserver((list) => {
    for (const name of names) if (list.getEntriesByName(name).length > 0) console.debug(name);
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

// Clicks BUTTON and resolves to the time from the page's mark ASKED to its mark ENDED, in ms.
async function timed(tab, button, asked, ended) {
  const marked = tab.waitForEvent('console', {
    predicate: (message) => message.text() === ended,
    timeout: 120_000,
  });
  await tab.getByRole('button', { name: button }).click();
  await marked;
  return tab.evaluate(
    ([from, to]) => {
      const [start, end] = [from, to].map(
        (mark) => performance.getEntriesByName(mark).at(-1).startTime,
      );
      const said = document.getElementById('status').textContent;
      if (to.startsWith('compile') && !/exit status 0/.test(said)) {
        throw new Error(`the program did not run: ${said}`);
      }
      return end - start;
    },
    [asked, ended],
  );
}
const compileAndRun = (tab) => timed(tab, 'Compile and run', 'compile and run: asked', marks.ran);
async function stepThrough(tab) {
  const ms = await timed(tab, 'Step through it', 'step through: asked', marks.stepped);
  // Back to the editor, for what comes next.
  await tab.getByRole('button', { name: 'Edit this program' }).click();
  await tab.locator('.cm-content').waitFor();
  return ms;
}

// A link to step 4 of SOURCE, opened in a new tab: the time from the tab's start to the step
// shown, in ms.
async function openLink(context, source) {
  const tab = await context.newPage();
  const marked = tab.waitForEvent('console', {
    predicate: (message) => message.text() === marks.stepped,
    timeout: 120_000,
  });
  await tab.goto(`${site.url}#code=${Buffer.from(source).toString('base64url')}&step=4`);
  await marked;
  const ms = await tab.evaluate(
    (name) => performance.getEntriesByName(name).at(-1).startTime,
    marks.stepped,
  );
  await tab.close();
  return ms;
}

// Resolves once TAB has marked NAME COUNT times.
const madeAll = (tab, name, count) =>
  tab.waitForFunction(
    ([mark, times]) => performance.getEntriesByName(mark).length >= times,
    [name, count],
    { timeout: 120_000 },
  );
// Whether SOURCE begins with lines of its own for a preamble, which the tab makes from them.
const ownPreamble = (source) =>
  preambleOf(source) !== '' && preambleOf(source) !== preambleOf(original);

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

const measures = ['first', 'fresh', 'second', 'step', 'stepAgain', 'link', 'native'];
const times = Object.fromEntries(
  Object.keys(sources).map((name) => [name, Object.fromEntries(measures.map((m) => [m, []]))]),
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
    await context.addInitScript(sayWhenMarked, Object.values(marks));
    // The first visit: nothing kept, the button pressed at once (with the edit put in first).
    let tab = await openEditor(context);
    if (source !== original) await setCode(tab, source);
    measured.first.push(await compileAndRun(tab));
    // The visit ends once the page has kept the compiler, and made the preamble that it found
    // missing, where the program begins with other lines than the original.
    await madeAll(tab, 'compiler: kept', 1);
    if (ownPreamble(source)) await madeAll(tab, 'compiler: preamble made', 1);
    await tab.close();
    // A later visit, the edit kept, the button pressed 5 s after the editor opens; then again;
    // then the edit stepped through, twice (the second after the time to make its preamble);
    // then a link to one of its steps.
    tab = await openEditor(context);
    await sleep(5000);
    measured.fresh.push(await compileAndRun(tab));
    measured.second.push(await compileAndRun(tab));
    measured.step.push(await stepThrough(tab));
    if (ownPreamble(source)) await madeAll(tab, 'compiler: preamble made', 1);
    measured.stepAgain.push(await stepThrough(tab));
    await tab.close();
    measured.link.push(await openLink(context, source));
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
const preambles = compilerFiles.filter((file) => file.endsWith('.pch'));

// The goals: as ratios to the native compile, and for stepping, to a second "Compile and run" of
// the same program in the same page (÷ run).
const goals = { first: 8, fresh: 3, second: 2, link: 4 };
const rows = {
  first: 'first, with an empty cache',
  fresh: 'fresh load, the compiler cached',
  second: 'a second compile in the page',
  step: '"Step through it", first',
  stepAgain: '"Step through it", again',
  link: 'a link to step 4, from its start',
  native: 'native clang++ -c, the same source',
};
console.log(`\nCompiling in the tab, the median of ${rounds} run(s) each:`);
console.log(
  `${'compile and run'.padEnd(36)} ${'ms'.padStart(7)} ${'÷ native'.padStart(9)} ` +
    `${'÷ run'.padStart(6)} ${'goal'.padStart(7)}`,
);
for (const [name, measured] of Object.entries(times)) {
  console.log(`${name}:`);
  const nativeMs = median(measured.native);
  const runMs = median(measured.second);
  for (const [row, label] of Object.entries(rows)) {
    const ms = median(measured[row]);
    const byRun = row.startsWith('step') ? (ms / runMs).toFixed(1) : '';
    const goal = row === 'stepAgain' ? '≤ 1.3' : goals[row] ? `≤ ${goals[row]}×` : '';
    console.log(
      `  ${label.padEnd(34)} ${ms.toFixed(0).padStart(7)} ${(ms / nativeMs).toFixed(1).padStart(9)}` +
        ` ${byRun.padStart(6)} ${goal.padStart(7)}`,
    );
  }
}
console.log(
  `The editor's bundle: ${kib(gzipped(join(siteDir, 'editor.js')))} KiB gzip -9. The compiler, ` +
    `with what the build prepared for it: ${(compilerBytes / 1e6).toFixed(1)} MB, ` +
    `${(compilerGzip / 1e6).toFixed(1)} MB gzip -9; of which the preambles, to run and to step through: ` +
    preambles
      .map(
        (file) =>
          `${file}, ${(readFileSync(join(compilerDir, file)).length / 1e6).toFixed(1)} MB, ` +
          `${(gzipped(join(compilerDir, file)) / 1e6).toFixed(1)} MB gzip -9`,
      )
      .join('; ') +
    '.',
);
