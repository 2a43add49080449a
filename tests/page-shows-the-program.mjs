// The web build's page, opened in a real browser as a person would open it: it runs the program,
// shows its six lines and its exit status, takes its title and shows its source; it runs again
// from the same button, which keeps focus, and only once at a time; nothing on it moves as it
// loads; with scripts off it shows only what the noscript text says; and at a phone's width and
// a laptop's, nothing scrolls sideways and the line about to run is in view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ended, openPage, output, shownStep, siteUrl, sourceDir } from './open-page.mjs';

const expectedLines = readFileSync(join(sourceDir, 'tests', 'expected-output.txt'), 'utf8');
const mainSource = readFileSync(join(sourceDir, 'src', 'main.cpp'), 'utf8');
const screenshot = process.env.SCREENSHOT;
const status = (page) => page.locator('#status');

test('the page runs the program: six lines, exit status 0, the title and the source', async () => {
  const { context, page, errors } = await openPage();
  await ended(page);
  assert.equal(await page.title(), 'earlyexit.test');
  assert.equal(await output(page), expectedLines);
  assert.equal(await status(page).textContent(), 'The program ended with exit status 0.');
  assert.equal(await page.locator('#source').textContent(), mainSource);
  // The lesson numbers the lines once it has started, after the first frame.
  const lines = page.locator('#source [data-line]');
  await lines.last().waitFor();
  assert.equal(await page.locator('#source').textContent(), mainSource);
  assert.equal(await lines.count(), mainSource.split('\n').length - 1);
  assert.equal(await lines.nth(16).getAttribute('data-line'), '17');
  const description = await page.locator('meta[name="description"]').getAttribute('content');
  assert.ok(description.length > 50, 'the page describes itself to a search engine');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Enter on "Run it again" runs it afresh and keeps focus there, and again', async () => {
  const { context, page, errors } = await openPage();
  await ended(page);
  const again = page.getByRole('button', { name: 'Run it again' });
  await again.focus();
  for (let run = 0; run < 2; run++) {
    await page.keyboard.press('Enter');
    await status(page).filter({ hasText: 'Running' }).or(status(page)).first().waitFor();
    await ended(page);
    assert.equal(await output(page), expectedLines);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'run-again');
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a second start while the program runs is ignored', async () => {
  const { context, page } = await openPage();
  await ended(page);
  await page.evaluate(() => {
    const again = document.getElementById('run-again');
    again.click();
    again.click();
  });
  await ended(page);
  await page.waitForTimeout(200);
  assert.equal(await output(page), expectedLines);
  await context.close();
});

// The lesson's controls come into room kept for them, at a phone's width and a laptop's alike.
for (const [width, height] of [
  [390, 844],
  [1280, 800],
]) {
  test(`nothing on the page moves as it loads and runs the program, at ${width}×${height}`, async () => {
    const { context, page } = await openPage({ viewport: { width, height } }, (page) =>
      page.addInitScript(() => {
        window.layoutShift = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.layoutShift += entry.value;
        }).observe({ type: 'layout-shift', buffered: true });
      }),
    );
    await ended(page);
    await page.locator('#source [data-line]').last().waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.layoutShift), 0);
    await context.close();
  });
}

// The program's machine code comes inside the page's start-up script, so it fails to load when
// that script does not arrive, or when the page may not compile WebAssembly: a host whose
// Content-Security-Policy header leaves out 'wasm-unsafe-eval' forbids it.
const cannotLoadCases = [
  [
    'the start-up script does not arrive',
    (page) => page.route('**/early-exit.js', (route) => route.abort()),
  ],
  [
    'the host forbids compiling WebAssembly',
    (page) =>
      page.route(siteUrl(), async (route) => {
        const response = await route.fetch();
        const headers = {
          ...response.headers(),
          'content-security-policy': "default-src 'self'; script-src 'self' 'unsafe-inline'",
        };
        await route.fulfill({ response, headers });
      }),
  ],
];
for (const [when, prepare] of cannotLoadCases) {
  test(`when ${when}, the page says that the program could not be loaded`, async () => {
    const { context, page } = await openPage({}, prepare);
    await status(page).filter({ hasText: 'The program could not be loaded: ' }).waitFor();
    assert.equal(await output(page), '');
    await context.close();
  });
}

test('the start-up script has run the program to its end before the page draws', async () => {
  // The page's first frame can come as soon as the start-up script is done: so the six lines
  // and the status must be there when its last statement has run, not come in a later task.
  const noteWhatThePageHolds = `
    window.afterStartUp = ['output', 'status'].map((id) => document.getElementById(id).textContent);`;
  const { context, page } = await openPage({}, (page) =>
    page.route('**/early-exit.js', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, body: (await response.text()) + noteWhatThePageHolds });
    }),
  );
  await page.waitForLoadState('domcontentloaded');
  const [outputThen, statusThen] = await page.evaluate(() => window.afterStartUp);
  assert.equal(outputThen, expectedLines);
  assert.equal(statusThen, 'The program ended with exit status 0.');
  await context.close();
});

test('with scripts off, the page shows only what the noscript text says', async () => {
  const { context, page } = await openPage({ javaScriptEnabled: false });
  assert.equal(await page.locator('noscript pre').textContent(), expectedLines);
  assert.equal(await page.locator('noscript pre').isVisible(), true);
  for (const hidden of ['#output', '#source', '#next-step', '#variant']) {
    assert.equal(await page.locator(hidden).isVisible(), false, `${hidden} shows with scripts off`);
  }
  await context.close();
});

// At a step inside the loop, the line about to run and the whole loop are in view.
for (const [width, height] of [
  [390, 844],
  [1280, 800],
]) {
  test(`at ${width}×${height}, nothing scrolls sideways and the marked line is in view`, async () => {
    const { context, page } = await openPage({ hash: '#step=25', viewport: { width, height } });
    await page.locator('[aria-current="step"]').waitFor();
    assert.equal((await shownStep(page)).line, 29);
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scrollWidth <= width, `the page is ${scrollWidth} pixels wide`);
    for (const line of [23, 29, 32]) {
      const inView = await page.locator(`#source [data-line="${line}"]`).evaluate((element) => {
        const box = element.closest('pre').getBoundingClientRect();
        const { top, bottom } = element.getBoundingClientRect();
        return top >= Math.max(0, box.top) && bottom <= Math.min(window.innerHeight, box.bottom);
      });
      assert.ok(inView, `line ${line} is out of view`);
    }
    if (screenshot && width === 1280) await page.screenshot({ path: screenshot });
    await context.close();
  });
}
