// What the page's tests share: the site, served on 127.0.0.1 at a path of its own, one browser
// for a whole file of tests, and pages opened in fresh contexts that note every request and
// every console error they make.
import { after, before } from 'node:test';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { serveSite } from './serve-site.mjs';
import { siteDir } from './site-files.mjs';

export { recordedTrace, shownValue, siteDir, sourceDir, variantNames } from './site-files.mjs';

const { chromium, launchOptions } = await import('./browser.mjs');

const session = {};
before(async () => {
  session.server = await serveSite(siteDir, '/any/path/');
  session.browser = await chromium.launch(launchOptions());
});
after(async () => {
  await session.browser?.close();
  session.server?.close();
});

export const siteUrl = () => session.server.url;
export const newBrowserContext = (options) => session.browser.newContext(options);

// Opens the page at HASH in a fresh browser context made with OPTIONS; PREPARE runs first.
export async function openPage({ hash = '', ...options } = {}, prepare = async () => {}) {
  const context = await session.browser.newContext(options);
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(String(error)));
  await prepare(page);
  await page.goto(session.server.url + hash);
  return { context, page, requests, errors };
}

export const output = (page) => page.locator('#output').textContent();
// A run has ended once its status says so and "Run it again" is offered again, as a learner
// sees it; at load, "Run it again" is offered once the lesson's controls answer.
export async function ended(page) {
  await page.locator('#status').filter({ hasText: 'exit status' }).waitFor();
  await page.locator('#run-again[aria-disabled="false"]').waitFor();
}

// The step the page shows: the marked line, a, the output so far and the step count.
export const shownStep = (page) =>
  page.evaluate(() => ({
    line: Number(document.querySelector('[aria-current="step"]')?.dataset.line),
    ran: Number(document.querySelector('.just-ran')?.dataset.line ?? 0),
    a: document.getElementById('value-of-a').textContent,
    output: document.getElementById('output').textContent,
    count: document.getElementById('step-count').textContent,
    words: document.getElementById('step-words').textContent,
  }));

// Puts SOURCE in the editor as a paste would.
export async function setCode(page, source) {
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(source);
}

// A laptop's page (or one of VIEWPORT), with the program run and the editor open in the source
// box's place.
export async function openEditor(viewport = { width: 1280, height: 800 }) {
  const context = await newBrowserContext({ viewport });
  const page = await context.newPage();
  await page.goto(siteUrl());
  await ended(page);
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content:focus').waitFor();
  return { context, page };
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core'), 'utf8');

// Every violation that axe-core (pinned in package-lock.json) finds on the page as it stands, with
// the elements it names, and all that it could not decide, but for the contrast of text it cannot
// see the background of: the source lines scrolled out of the source box's view.
export async function axeViolations(page) {
  await page.evaluate(axeSource);
  const found = await page.evaluate(() =>
    window.axe
      .run(document)
      .then((r) => [...r.violations, ...r.incomplete.filter(({ id }) => id !== 'color-contrast')]),
  );
  return found.map(({ id, nodes }) => `${id}: ${nodes.map((node) => node.target).join(', ')}`);
}
