// The web build's page, opened in a real browser as a person would open it: it runs the program,
// shows its six lines and its exit status, takes its title, shows its source, and loads nothing
// from anywhere else.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite } from './serve-site.mjs';

const testsDir = dirname(fileURLToPath(import.meta.url));
const expectedLines = readFileSync(join(testsDir, 'expected-output.txt'), 'utf8');
const mainSource = readFileSync(join(testsDir, '..', 'src', 'main.cpp'), 'utf8');
const siteDir = process.env.SITE_DIR;
const screenshot = process.env.SCREENSHOT;
assert.ok(siteDir, 'SITE_DIR must name the built site');

const { chromium, launchOptions } = await import('./browser.mjs');

let browser;
let server;
before(async () => {
  server = await serveSite(siteDir, '/any/path/');
  browser = await chromium.launch(launchOptions());
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Opens the page in a fresh browser context and notes every request and console error it makes.
async function openPage(options = {}, prepare = async () => {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(String(error)));
  await prepare(page);
  await page.goto(server.url);
  return { context, page, requests, errors };
}

const output = (page) => page.locator('#output').textContent();
const status = (page) => page.locator('#status');

test('the page runs the program: six lines, exit status 0, the title and the source', async () => {
  // Wide enough that the source stands beside the output, as the README's picture shows it.
  const wide = { viewport: { width: 1500, height: 900 } };
  const { context, page, requests, errors } = await openPage(wide);
  await status(page).filter({ hasText: 'exit status' }).waitFor();

  assert.equal(await page.title(), 'earlyexit.test');
  assert.equal(await output(page), expectedLines);
  assert.equal(await status(page).textContent(), 'The program ended with exit status 0.');
  assert.equal(await page.locator('.source').textContent(), mainSource);
  const origin = new URL(server.url).origin;
  for (const url of requests) {
    assert.equal(new URL(url).origin, origin, `a request left the page's origin: ${url}`);
  }
  assert.deepEqual(errors, []);
  if (screenshot) {
    await page.screenshot({ path: screenshot, fullPage: true });
  }
  await context.close();
});

test('run again, the program writes the same six lines afresh', async () => {
  const { context, page, errors } = await openPage();
  await page.getByRole('button', { name: 'Run it again' }).click();
  await status(page).filter({ hasText: 'exit status' }).waitFor();
  assert.equal(await output(page), expectedLines);
  assert.deepEqual(errors, []);
  await context.close();
});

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
      page.route(server.url, async (route) => {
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

test('with scripts off, the page says what it would show', async () => {
  const { context, page } = await openPage({ javaScriptEnabled: false });
  const noscript = page.locator('noscript pre');
  assert.equal(await noscript.textContent(), expectedLines);
  await context.close();
});

test("on a phone's width, nothing but the boxes' own contents scrolls sideways", async () => {
  const { context, page } = await openPage({ viewport: { width: 360, height: 740 } });
  await status(page).filter({ hasText: 'exit status' }).waitFor();
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} pixels wide`);
  await context.close();
});
