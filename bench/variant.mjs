// Measures, in the system's Chromium, how long a learner waits to see a variant's output: from
// choosing the variant in the page to the frame that first shows its last line, "Run it" pressed
// as soon as the variant is shown. The page has run the program itself first, as it does on
// every load; each load is in a fresh browser context, so that the variant's program comes from
// no cache. Prints figures; asserts nothing.
//   node bench/variant.mjs SITE-DIR [--quick]
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, launchOptions } from '../tests/browser.mjs';
import { serveSite } from '../tests/serve-site.mjs';

const [siteDir, flag] = process.argv.slice(2);
const runs = flag === '--quick' ? 5 : 101;
const variant = 'continue-instead-of-break';
const expected = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '..', 'variants', `${variant}.txt`),
  'utf8',
);

// Runs in the tab: chooses NAME, presses "Run it" once its change is shown, and resolves to the
// milliseconds from the choice to the end of the frame that shows all of EXPECTED.
const chooseAndRun = ([name, expected]) =>
  new Promise((resolve) => {
    const byId = (id) => document.getElementById(id);
    let pressed = false;
    const start = performance.now();
    new MutationObserver((_, observer) => {
      if (!pressed && !byId('variant-change').hidden) {
        pressed = true;
        byId('run-it').click();
      }
      if (byId('output').textContent === expected) {
        observer.disconnect();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now() - start);
          channel.port2.postMessage(null);
        });
      }
    }).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
    byId('variant').value = name;
    byId('variant').dispatchEvent(new Event('change'));
  });

const site = await serveSite(siteDir, '/early-exit/');
const browser = await chromium.launch(launchOptions());
const times = [];
for (let run = 0; run < runs; run++) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(site.url);
  await tab.locator('#status').filter({ hasText: 'exit status' }).waitFor();
  // The chooser comes into the page once the lesson has started, after the first frame.
  await tab.locator('#variant').waitFor();
  times.push(await tab.evaluate(chooseAndRun, [variant, expected]));
  await context.close();
}
await browser.close();
site.close();

const sorted = [...times].sort((a, b) => a - b);
const middle = Math.floor(sorted.length / 2);
const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
console.log(`A variant in the page, ${runs} loads, a fresh context for every load:`);
console.log(`  choosing ${variant} to its last line shown: ${median.toFixed(1)} ms (median)`);
