// Measures the recorder that steps through a learner's program: under Node, and in the system's
// Chromium as "Step through it" runs it, for a program of many steps (a loop of 10,000 passes, of
// which the page records the first 1,000 and runs the rest unrecorded) and a recursion 300 calls
// deep, with the size of each trace as JSON, whole and as the page keeps it (each stop giving only
// the calls that changed). Under Node it times recordTrace alone, the program compiled once by the
// page's Clang; in Chromium, from the click on "Step through it" to the first step shown, as the
// page marks them ('step through: asked' and '… shown'), the compiler cached and the program's
// preamble made. Median of 5. Prints figures; asserts nothing.
//   node bench/record.mjs SITE-DIR [--quick]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { compileInNode } from '../tests/in-tab-compiler.mjs';
import { serveSite } from '../tests/serve-site.mjs';
import { recordTrace } from '../web/workers/stepping/record-trace.js';

const [siteDir, flag] = process.argv.slice(2);
const rounds = flag === '--quick' ? 1 : 5;
const projectDir = join(import.meta.dirname, '..');

const programs = {
  'a loop of 10,000 passes': `#include <iostream>

int main()
{
    long total = 0;
    for (int i = 0; i < 10000; i++) {
        total += i;
    }
    std::cout << total << "\\n";
    return 0;
}
`,
  'a recursion 300 calls deep': `#include <iostream>

int depth(int n)
{
    if (n == 0) {
        return 0;
    }
    return 1 + depth(n - 1);
}

int main()
{
    std::cout << depth(300) << "\\n";
    return 0;
}
`,
};

const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (text) => `${(text.length / 1024).toFixed(0)} KB`;
// The trace with each stop's calls given in full, as a trace that kept none would be.
function inFull(trace) {
  let calls = [];
  return {
    ...trace,
    stops: trace.stops.map(({ kept, calls: given, ...stop }) => {
      calls = [...calls.slice(0, kept ?? 0), ...(given ?? [])];
      return calls.length > 0 ? { ...stop, calls } : stop;
    }),
  };
}

const { compileAsTheTab, preparedParts } = await compileInNode();
const parts = await preparedParts(
  join(siteDir, 'compiler'),
  readFileSync(join(projectDir, 'src', 'main.cpp'), 'utf8'),
  join(projectDir, 'console_title'),
);
console.log('| program | stops | deepest | record, Node | trace as kept | trace in full |');
console.log('| --- | --- | --- | --- | --- | --- |');
for (const [name, source] of Object.entries(programs)) {
  const { wasm, messages } = await compileAsTheTab(source, parts, { debug: true });
  if (!wasm) throw new Error(messages);
  const times = [];
  let trace;
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    trace = recordTrace(wasm, { source });
    times.push(performance.now() - start);
  }
  const full = inFull(trace);
  const deepest = Math.max(0, ...full.stops.map(({ calls }) => calls?.length ?? 0));
  console.log(
    `| ${name} | ${trace.stops.length} | ${deepest} | ${median(times).toFixed(0)} ms | ` +
      `${kb(JSON.stringify(trace))} | ${kb(JSON.stringify(full))} |`,
  );
}

// In the tab: the program put in the editor, stepped once to make its preamble, then again.
const server = await serveSite(siteDir, '/early-exit/');
const browser = await chromium.launch(launchOptions());
console.log('\n| program | "Step through it" to the first step, Chromium |');
console.log('| --- | --- |');
for (const [name, source] of Object.entries(programs)) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.locator('#status').filter({ hasText: 'exit status' }).waitFor({ timeout: 120_000 });
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content:focus').waitFor({ timeout: 120_000 });
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(source);
  const times = [];
  for (let round = 0; round <= rounds; round++) {
    // Stepping shows the program in the source box's place: the editor comes back for the next.
    if (!(await page.locator('.cm-content').isVisible())) {
      await page.getByRole('button', { name: 'Edit this program' }).click();
      await page.locator('.cm-content').waitFor();
    }
    await page.evaluate(() => performance.clearMarks());
    await page.getByRole('button', { name: 'Step through it' }).click();
    await page.waitForFunction(
      () => performance.getEntriesByName('step through: shown').length > 0,
      null,
      { timeout: 120_000 },
    );
    const time = await page.evaluate(
      () =>
        performance.getEntriesByName('step through: shown')[0].startTime -
        performance.getEntriesByName('step through: asked')[0].startTime,
    );
    // The first round fetches the compiler and makes the preamble: not counted.
    if (round > 0) times.push(time);
  }
  console.log(`| ${name} | ${median(times).toFixed(0)} ms |`);
  await context.close();
}
await browser.close();
server.close();
