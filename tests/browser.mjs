// The browser that the page's test and benchmark drive: the system's Chromium (or the one that
// CHROMIUM names), through playwright-core, which downloads no browser of its own.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';

// A missing tool skips the test (status 77), except in CI, where every tool must be installed.
function missing(what) {
  if (process.env.CI) {
    console.error(`FAILED: ${what} is not installed, and CI must install it`);
    process.exit(1);
  }
  console.error(`SKIPPED: ${what} is not installed`);
  process.exit(77);
}

function findOnPath(names) {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of names) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {
        // not in this folder
      }
    }
  }
  return null;
}

let playwright;
try {
  playwright = await import('playwright-core');
} catch {
  missing('playwright-core (npm ci)');
}
export const { chromium } = playwright;

const executablePath = process.env.CHROMIUM || findOnPath(['chromium', 'chromium-browser']);
if (!executablePath) missing('chromium');

// Headless, and with none of the background traffic that a closed network would refuse.
export function launchOptions() {
  return {
    executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--disable-background-networking'],
  };
}
