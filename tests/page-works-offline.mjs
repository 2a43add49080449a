// The page after one visit, with the network gone: its offline worker kept every file of the
// site on that visit, whatever the learner did or did not do there, so that every step of the
// program, every variant and every run works offline. A new build of the site replaces the kept
// files as a whole, and leaves the compiler's alone when the compiler has not changed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  cpSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, sep } from 'node:path';
import {
  ended,
  newBrowserContext,
  openPage,
  output,
  recordedTrace,
  shownStep,
  shownValue,
  siteDir,
  siteUrl,
  sourceDir,
  variantNames,
} from './open-page.mjs';
import { serveSite } from './serve-site.mjs';

const expectedLines = readFileSync(join(sourceDir, 'tests', 'expected-output.txt'), 'utf8');
const variantFile = (name, kind) =>
  readFileSync(join(sourceDir, 'variants', `${name}.${kind}`), 'utf8');
const manifestOf = (site) => JSON.parse(readFileSync(join(site, 'offline-manifest.json'), 'utf8'));

// Resolves to the address of PAGE's offline worker once one is active and done activating (its
// install, which keeps the site, is then over too) with no other on the way; or to null after
// 20 s. With notBefore, one other than the worker that the page had at its start, which an init
// script notes as window.workerAtStart.
const activeWorker = (page, { notBefore = false } = {}) =>
  page.evaluate(async (notBefore) => {
    for (const deadline = Date.now() + 20_000; Date.now() < deadline;) {
      const registration = await navigator.serviceWorker.getRegistration();
      const { active, installing, waiting } = registration ?? {};
      const settled = active?.state === 'activated' && !installing && !waiting;
      const isNew = !notBefore || (window.workerAtStart && active !== window.workerAtStart);
      if (settled && isNew) return active.scriptURL;
      await new Promise((resolve) => {
        setTimeout(resolve, 50);
      });
    }
    return null;
  }, notBefore);

// The addresses among ADDRESSES (relative to the site) that no cache of the page holds.
const notKept = (page, addresses) =>
  page.evaluate(async (addresses) => {
    const missing = [];
    for (const address of addresses) {
      if (!(await caches.match(new URL(address, document.baseURI).href))) missing.push(address);
    }
    return missing;
  }, addresses);

// Presses BUTTON, and resolves to each text that the status line shows from then on, up to the
// one that says how the run ended or why it could not start.
async function statusesOfRun(page, button) {
  await page.evaluate(() => {
    const texts = [];
    window.statusTexts = texts;
    window.statusObserver?.disconnect();
    window.statusObserver = new MutationObserver((records) => {
      for (const record of records)
        texts.push(...[...record.addedNodes].map((node) => node.textContent));
    });
    window.statusObserver.observe(document.getElementById('status'), { childList: true });
  });
  await page.getByRole('button', { name: button, exact: true }).click();
  await page.waitForFunction(() =>
    window.statusTexts.some((text) => /exit status|could not/.test(text)),
  );
  return page.evaluate(() => window.statusTexts);
}
const endedWithZero = ['Running…', 'The program ended with exit status 0.'];

const stopOf = (trace, index) => {
  const stop = trace.stops[index];
  return {
    line: stop.line,
    a: shownValue(trace, stop),
    output: stop.output,
    count: `Step ${index + 1} of ${trace.stops.length}`,
  };
};
const shownStop = async (page, count) => {
  await page.locator('#step-count').filter({ hasText: count }).waitFor();
  const { line, a, output } = await shownStep(page);
  return { line, a, output, count };
};

test('after one visit that only loaded the page, every step, variant and run works offline', async () => {
  const { context, page, errors } = await openPage();
  await ended(page);
  assert.ok(await activeWorker(page), 'no offline worker became active on the first visit');
  // The build listed every file of the site but the compiler's; the worker kept each, and the
  // page at the site's own address, as it is opened.
  const addresses = Object.keys(manifestOf(siteDir).files);
  const siteFiles = readdirSync(siteDir, { recursive: true })
    .filter((file) => statSync(join(siteDir, file)).isFile())
    .map((file) => file.split(sep).join('/'))
    .filter((file) => !file.startsWith('compiler/') && file !== 'offline-manifest.json');
  assert.deepEqual(addresses.toSorted(), siteFiles.toSorted());
  assert.deepEqual(await notKept(page, ['', ...addresses]), []);
  await page.close();

  await context.setOffline(true);
  const offline = await context.newPage();
  offline.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  offline.on('pageerror', (error) => errors.push(String(error)));
  await offline.goto(siteUrl());
  await ended(offline);
  assert.equal(await output(offline), expectedLines);
  // The program runs again, with the rest of its code, which its first run did not need.
  assert.deepEqual(await statusesOfRun(offline, 'Run it again'), endedWithZero);
  assert.equal(await output(offline), expectedLines);

  // Its steps, as gdb recorded them, from the ends and from the middle.
  const trace = recordedTrace();
  const last = trace.stops.length - 1;
  for (const [button, index] of [
    ['Last step', last],
    ['Previous step', last - 1],
    ['First step', 0],
    ['Next step', 1],
    ['Next step', 2],
  ]) {
    await offline.getByRole('button', { name: button }).click();
    const expected = stopOf(trace, index);
    assert.deepEqual(await shownStop(offline, expected.count), expected, button);
  }

  // Each variant: shown, run, and stepped.
  for (const name of variantNames()) {
    await offline.getByRole('combobox', { name: 'Which program' }).selectOption(name);
    await offline.locator('#program-name').filter({ hasText: name }).waitFor();
    const { source } = JSON.parse(readFileSync(join(siteDir, 'variants', `${name}.json`), 'utf8'));
    assert.deepEqual(await statusesOfRun(offline, 'Run it'), endedWithZero, name);
    assert.equal(await output(offline), variantFile(name, 'txt'), name);
    assert.equal(await offline.locator('#source').textContent(), source, name);
    await offline.getByRole('button', { name: 'Next step' }).click();
    const expected = stopOf(recordedTrace(name), 0);
    assert.deepEqual(await shownStop(offline, expected.count), expected, name);
  }
  assert.deepEqual(errors, []);
  // And the network was gone for the worker too: what no cache holds cannot be fetched.
  const uncached = await offline.evaluate(() =>
    fetch('compiler/README.txt').then(
      (response) => response.status,
      () => 'failed',
    ),
  );
  assert.equal(uncached, 'failed');
  await context.close();
});

// The files at ADDRESSES (relative to the site), as PAGE fetches them now, or what failed.
const fetchedBy = (page, addresses) =>
  page.evaluate(
    (addresses) =>
      Promise.all(
        addresses.map((address) =>
          fetch(address).then(
            (response) => response.text(),
            () => `${address} could not be fetched`,
          ),
        ),
      ),
    addresses,
  );

// A new build that changes a file of the page, or one of the compiler's; the other kind of file
// is kept from the old build. The compiler's files are kept only once fetched, as a compile
// fetches them: those of a changed compiler are not kept until then.
for (const { changed, unchanged, changedIsKept } of [
  { changed: 'no-script.css', unchanged: 'compiler/README.txt', changedIsKept: true },
  { changed: 'compiler/README.txt', unchanged: 'no-script.css', changedIsKept: false },
]) {
  test(`a new build that changes ${changed} replaces the old one’s kept files as a whole`, async () => {
    // A copy of the site to build again: its own files, and the compiler's licences and notes
    // without the compiler itself (103 MB), listed as the build lists them.
    const copy = mkdtempSync(join(tmpdir(), 'site-'));
    const compiler = join(siteDir, 'compiler') + sep;
    cpSync(siteDir, copy, {
      recursive: true,
      filter: (source) => !(source.startsWith(compiler) && /\.(js|wasm|tar)$/.test(source)),
    });
    const tool = join(sourceDir, 'web', 'tools', 'make-offline-manifest.mjs');
    const listFiles = () => execFileSync(process.execPath, [tool, copy]);
    listFiles();
    const server = await serveSite(copy, '/any/path/');
    const context = await newBrowserContext();
    try {
      const first = await context.newPage();
      await first.goto(server.url);
      await ended(first);
      assert.ok(await activeWorker(first), 'no offline worker became active on the first visit');
      const [before, kept] = await fetchedBy(first, [changed, unchanged]);
      assert.deepEqual(await notKept(first, ['compiler/README.txt']), []);
      await first.close();

      // The site built again, with one file changed: the build lists its files afresh, and one
      // of its two versions changes.
      const old = manifestOf(copy);
      appendFileSync(join(copy, changed), '/* built again */\n');
      const rebuilt = `${before}/* built again */\n`;
      listFiles();
      const built = manifestOf(copy);
      const replaced = [old.version, old.compiler].filter(
        (version) => ![built.version, built.compiler].includes(version),
      );
      assert.equal(replaced.length, 1);

      const second = await context.newPage();
      await second.addInitScript(() =>
        navigator.serviceWorker.ready.then((registration) => {
          window.workerAtStart = registration.active;
        }),
      );
      await second.goto(server.url);
      await ended(second);
      assert.ok(
        await activeWorker(second, { notBefore: true }),
        'the new build’s worker did not take the old one’s place',
      );
      const held = await second.evaluate(async (address) => {
        const url = new URL(address, document.baseURI).href;
        const names = await caches.keys();
        const copies = [];
        for (const name of names) {
          const response = await (await caches.open(name)).match(url);
          if (response) copies.push(await response.text());
        }
        return { names, copies };
      }, changed);
      assert.deepEqual(
        held.names.filter((name) => name.includes(replaced[0])),
        [],
        'a cache of the old build remains',
      );
      assert.ok(
        held.names.some((name) => name.includes(built.version)),
        held.names.join('\n'),
      );
      assert.deepEqual(held.copies, changedIsKept ? [rebuilt] : [], 'copies of the changed file');
      await second.close();

      // Offline, what is kept is the new build's, and the file that did not change.
      await context.setOffline(true);
      const offline = await context.newPage();
      await offline.goto(server.url);
      await ended(offline);
      assert.deepEqual(await fetchedBy(offline, [changed, unchanged]), [
        changedIsKept ? rebuilt : `${changed} could not be fetched`,
        kept,
      ]);
    } finally {
      await context.close();
      server.close();
      rmSync(copy, { recursive: true, force: true });
    }
  });
}

// A host being updated may serve one file of a newer build beside the rest of an older one. The
// worker checks each file against the build's own list, so that it never keeps such a mix: its
// install fails, no worker takes the page, and no cache holds the file.
test('a file that differs from the build’s list keeps any worker from installing', async () => {
  const copy = mkdtempSync(join(tmpdir(), 'site-'));
  const compiler = join(siteDir, 'compiler') + sep;
  cpSync(siteDir, copy, {
    recursive: true,
    filter: (source) => !(source.startsWith(compiler) && /\.(js|wasm|tar)$/.test(source)),
  });
  execFileSync(process.execPath, [
    join(sourceDir, 'web', 'tools', 'make-offline-manifest.mjs'),
    copy,
  ]);
  // Changed after the list was made.
  appendFileSync(join(copy, 'trace-words.js'), '/* of another build */\n');
  const server = await serveSite(copy, '/any/path/');
  const context = await newBrowserContext();
  try {
    const page = await context.newPage();
    // How the worker that the page registers ends its install: 'activated' or 'redundant'.
    await page.addInitScript(() => {
      const { serviceWorker } = navigator;
      const register = serviceWorker.register.bind(serviceWorker);
      serviceWorker.register = (...args) => {
        const registering = register(...args);
        window.installed = registering.then((registration) => {
          const worker = registration.installing ?? registration.waiting ?? registration.active;
          return new Promise((resolve) => {
            const settle = () =>
              ['activated', 'redundant'].includes(worker.state) && resolve(worker.state);
            worker.addEventListener('statechange', settle);
            settle();
          });
        });
        return registering;
      };
    });
    await page.goto(server.url);
    await ended(page);
    await page.waitForFunction(() => window.installed, null, { timeout: 20_000 });
    const settled = await page.evaluate(() => window.installed);
    assert.equal(settled, 'redundant');
    assert.deepEqual(await notKept(page, ['trace-words.js']), ['trace-words.js']);
  } finally {
    await context.close();
    server.close();
    rmSync(copy, { recursive: true, force: true });
  }
});
