// Measures the web build's page in the system's Chromium beside two floors: the floor page, which
// writes the same six lines with a few lines of plain script, and the content floor, the page's
// own content (its text, source listing and style) with the six lines written by inline script
// in place of the program. Prints the bytes each fetches (gzip -9, file by file) and the time from
// navigation to the frame that first shows the sixth line; asserts nothing.
//   node bench/page.mjs SITE-DIR [--quick]
//
// The harness must not move what it measures, so it sends the tab nothing while the tab loads:
// an observer that the tab runs from its first line marks the frame, and the harness reads the
// mark only after the tab has said, from that frame's end, that it is taken. The floor page is
// also loaded with no observer at all, and the browser's own first-paint time of each load shows
// whether the observer moved anything.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { serveSite } from '../tests/serve-site.mjs';

const [siteDir, flag] = process.argv.slice(2);
const loads = flag === '--quick' ? 5 : 61;
const benchDir = dirname(fileURLToPath(import.meta.url));
const sixthLineShown = 'sixth line shown';

// Runs in the tab before any of its own script. When the output box first holds six whole lines,
// the next frame to be drawn shows them: requestAnimationFrame runs just before that frame, and a
// message posted from there arrives once the frame is done. Then the mark is taken, and the
// harness is told. A mutation record costs the parser next to nothing, and the check runs once
// per batch of them.
const markSixthLine = (message) => {
  new MutationObserver((_, observer) => {
    const output = document.getElementById('output');
    if (output && output.textContent.split('\n').length > 6) {
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          performance.mark('sixth-line');
          console.debug(message);
        };
        channel.port2.postMessage(null);
      });
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
};

// The content floor: the built page with its scripts taken out (and the policy that would refuse
// an inline script of no known hash), and an inline script in their place that writes the six
// lines, as the floor page does. Everything else the page fetches is beside it.
const contentFloorDir = mkdtempSync(join(tmpdir(), 'content-floor-'));
cpSync(siteDir, contentFloorDir, { recursive: true });
const floorScript = readFileSync(join(benchDir, 'floor-page.html'), 'utf8').match(
  /<script>[\s\S]*?<\/script>/,
)[0];
const pageHtml = readFileSync(join(siteDir, 'index.html'), 'utf8');
const contentFloorHtml = pageHtml
  .replace(/<script\b[^>]*>[\s\S]*?<\/script>\s*/g, '')
  .replace(/<meta\s+http-equiv="Content-Security-Policy"[^>]*>\s*/, '')
  .replace(/<link rel="(?:preload|modulepreload)"[^>]*>\s*/g, '')
  .replace('</body>', `${floorScript}\n</body>`);
writeFileSync(join(contentFloorDir, 'index.html'), contentFloorHtml);

const servers = [
  await serveSite(siteDir, '/early-exit/'),
  await serveSite(benchDir, '/floor/'),
  await serveSite(contentFloorDir, '/content-floor/'),
];
const [site, floor, contentFloor] = servers;
const kind = (name, url, dir, observed = true) => ({
  name,
  url,
  dir,
  observed,
  times: [],
  paints: [],
  files: new Set(),
});
const kinds = [
  kind('page', site.url, siteDir),
  kind('floor', `${floor.url}floor-page.html`, benchDir),
  kind('content floor', contentFloor.url, contentFloorDir),
  kind('floor, unobserved', `${floor.url}floor-page.html`, benchDir, false),
];

// The browser's own note of its first frame with content, which it makes whether or not any
// script watches; it may come a little after the frame itself.
const firstPaint = () =>
  new Promise((resolve) => {
    new PerformanceObserver((entries) => {
      const paint = entries.getEntriesByName('first-contentful-paint')[0];
      if (paint) resolve(paint.startTime);
    }).observe({ type: 'paint', buffered: true });
    setTimeout(() => resolve(NaN), 2000);
  });

// One load in a fresh browser context, so that nothing comes from a cache.
async function load(browser, kind) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  tab.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    kind.files.add(path.slice(new URL(kind.url).pathname.lastIndexOf('/') + 1) || 'index.html');
  });
  let shown = null;
  if (kind.observed) {
    await tab.addInitScript(markSixthLine, sixthLineShown);
    shown = tab.waitForEvent('console', {
      predicate: (message) => message.text() === sixthLineShown,
      timeout: 10000,
    });
  }
  await tab.goto(kind.url);
  if (shown) {
    await shown;
    kind.times.push(
      await tab.evaluate(() => performance.getEntriesByName('sixth-line')[0].startTime),
    );
  } else {
    // Nothing in the tab says when the lines are drawn: give it time enough, then look.
    await sleep(300);
  }
  kind.paints.push(await tab.evaluate(firstPaint));
  await context.close();
}

const browser = await chromium.launch(launchOptions());
// Interleaved, and each round starts one kind later, so that a drift in the machine's load falls
// on every kind alike and none always follows the same one.
for (let round = 0; round < loads; round++) {
  for (let i = 0; i < kinds.length; i++) {
    await load(browser, kinds[(round + i) % kinds.length]);
  }
}
await browser.close();
for (const server of servers) server.close();

// The quartile q of the values (0.5 for the median), between the two nearest ranks.
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const below = Math.floor(at);
  return sorted[below] + (sorted[Math.ceil(at)] - sorted[below]) * (at - below);
};
const spread = (values) =>
  values.length
    ? `${quantile(values, 0.5).toFixed(1)} [${quantile(values, 0.25).toFixed(1)}–${quantile(values, 0.75).toFixed(1)}]`
    : '-';
// Each file's size gzip -9, as a host that compresses would send it.
const gzipped = (dir, name) => execFileSync('gzip', ['-9c', join(dir, name)]).length;
for (const kind of kinds) {
  kind.sizes = new Map([...kind.files].map((name) => [name, gzipped(kind.dir, name)]));
}
rmSync(contentFloorDir, { recursive: true });

const floorMedian = quantile(kinds[1].times, 0.5);
// A table row: the name padded on the right, the figures on the left.
const widths = [17, 24, 8, 24, 10];
const row = (...cells) =>
  console.log(cells.map((cell, i) => String(cell)[i ? 'padStart' : 'padEnd'](widths[i])).join(' '));
console.log(
  `The page in Chromium, ${loads} loads of each, interleaved, a fresh context for every load;`,
);
console.log('median [quartiles] in ms from navigation:');
row('load', 'to 6th line shown', '÷ floor', 'first paint (browser)', 'gzip -9');
for (const { name, times, paints, sizes } of kinds) {
  const ratio = times.length ? (quantile(times, 0.5) / floorMedian).toFixed(3) : '-';
  const bytes = [...sizes.values()].reduce((sum, size) => sum + size, 0);
  row(name, spread(times), ratio, spread(paints), bytes);
}
const [page] = kinds;
console.log('What the page fetches, gzip -9:');
for (const [name, size] of [...page.sizes].sort((a, b) => b[1] - a[1])) {
  const unpacked = readFileSync(join(siteDir, name)).length;
  console.log(`  ${name.padEnd(18)} ${String(size).padStart(7)} bytes (${unpacked} unpacked)`);
}
