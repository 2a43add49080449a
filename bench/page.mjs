// Measures the web build's page in the system's Chromium, beside the floor page that writes the
// same six lines with a few lines of plain script: the bytes each fetches (gzip -9, file by file)
// and the time from navigation to the frame that first shows the sixth line, each load in a fresh
// browser context, so that nothing comes from a cache. Prints figures; asserts nothing.
//   node bench/page.mjs SITE-DIR [--quick]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { serveSite } from '../tests/serve-site.mjs';

const [siteDir, flag] = process.argv.slice(2);
const runs = flag === '--quick' ? 5 : 101;
const benchDir = dirname(fileURLToPath(import.meta.url));

// Notes the moment the output box first shows six whole lines: once they are in the page, the
// next frame is drawn, and a message posted from it arrives when the frame is done.
const watchForSixthLine = () => {
  new MutationObserver((_, observer) => {
    const output = document.getElementById('output');
    if (output && output.textContent.split('\n').length > 6) {
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          window.sixthLineAt = performance.now();
        };
        channel.port2.postMessage(null);
      });
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
};

const site = await serveSite(siteDir, '/early-exit/');
const floor = await serveSite(benchDir, '/floor/');
const pages = [
  { name: 'page', url: site.url, dir: siteDir, times: [], files: new Set() },
  { name: 'floor', url: `${floor.url}floor-page.html`, dir: benchDir, times: [], files: new Set() },
];

const browser = await chromium.launch(launchOptions());
for (let run = 0; run < runs; run++) {
  for (const page of pages) {
    const context = await browser.newContext();
    const tab = await context.newPage();
    await tab.addInitScript(watchForSixthLine);
    tab.on('response', (response) => {
      const path = new URL(response.url()).pathname;
      const name = path.slice(new URL(page.url).pathname.lastIndexOf('/') + 1) || 'index.html';
      page.files.add(name);
    });
    await tab.goto(page.url);
    page.times.push(await (await tab.waitForFunction(() => window.sixthLineAt)).jsonValue());
    await context.close();
  }
}
await browser.close();
site.close();
floor.close();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
// Each file's size gzip -9, as a host that compresses would send it.
const gzipped = (dir, name) => execFileSync('gzip', ['-9c', join(dir, name)]).length;
for (const page of pages) {
  page.sizes = new Map([...page.files].map((name) => [name, gzipped(page.dir, name)]));
}
const [page, floorPage] = pages;
// A table row: the name padded on the right, the figures on the left.
const widths = [8, 17, 9, 18];
const row = (...cells) =>
  console.log(cells.map((cell, i) => String(cell)[i ? 'padStart' : 'padEnd'](widths[i])).join(' '));
console.log(`The page in Chromium, ${runs} loads each, a fresh context for every load:`);
row('page', 'to 6th line (ms)', '÷ floor', 'fetched (gzip -9)');
for (const { name, times, sizes } of pages) {
  const bytes = [...sizes.values()].reduce((sum, size) => sum + size, 0);
  const ratio = median(times) / median(floorPage.times);
  row(name, median(times).toFixed(1), ratio.toFixed(3), bytes);
}
console.log('What the page fetches, gzip -9:');
for (const [name, size] of [...page.sizes].sort((a, b) => b[1] - a[1])) {
  const unpacked = readFileSync(join(siteDir, name)).length;
  console.log(`  ${name.padEnd(18)} ${String(size).padStart(7)} bytes (${unpacked} unpacked)`);
}
