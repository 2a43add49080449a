// A learner's program with calls, stepped through as a debugger steps: into each call of the
// program's own functions, with a frame for each call that has not returned, the newest first and
// open, each with its own parameters and locals; Step over goes past a call, and Step out back to
// the caller's line, which is marked while its call runs. At a laptop's width and a phone's, with
// the keyboard alone, and with axe clean; a vector's elements, a cell each, as a loop fills it;
// and the globals, apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { axeViolations, openEditor, setCode, sourceDir } from './open-page.mjs';

const fixture = (name) =>
  readFileSync(join(sourceDir, 'tests', 'fixtures', 'stepping', `${name}.cpp`), 'utf8');
const recursion = fixture('recursion').replace('factorial(4)', 'factorial(5)');

// The frames as the panel shows them, the newest first: "NAME open|closed: local=value, ...".
const frames = (page) =>
  page.locator('#frames > li').evaluateAll((items) =>
    items.map((item) => {
      const open = item.querySelector('details').open ? 'open' : 'closed';
      const locals = [...item.querySelectorAll('[data-local]')].map(
        (value) => `${value.dataset.local}=${value.textContent}`,
      );
      return `${item.dataset.frame} ${open}: ${locals.join(', ')}`;
    }),
  );
const current = (page) => page.locator('#source [aria-current="step"]').getAttribute('data-line');
const callers = (page) =>
  page
    .locator('#source .caller')
    .evaluateAll((lines) => lines.map((line) => Number(line.dataset.line)));

// A learner's program, SOURCE, stepped through from the editor, at its first step.
async function stepThrough(source, viewport) {
  const { context, page } = await openEditor(viewport);
  await setCode(page, source);
  await page.getByRole('button', { name: 'Step through it' }).click();
  await page
    .locator('#step-count')
    .filter({ hasText: /^Step 1 of \d+$/ })
    .waitFor({ timeout: 90_000 });
  return { context, page };
}

// Presses BUTTON and waits for the step it goes to, as a learner sees it drawn.
async function press(page, button) {
  const count = page.locator('#step-count');
  const before = await count.textContent();
  await button.click();
  await page.waitForFunction(
    (text) => document.getElementById('step-count').textContent !== text,
    before,
  );
}

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  test(`stepping into factorial(5) at ${width}×${height}: five frames, each with its n`, async () => {
    const { context, page } = await stepThrough(recursion, { width, height });
    const stepInto = page.getByRole('button', { name: 'Step into' });
    const stepOut = page.getByRole('button', { name: 'Step out' });
    // In main, there is no caller to step out to.
    assert.equal(await stepOut.getAttribute('aria-disabled'), 'true');
    assert.deepEqual(await frames(page), ['main open: f=not set yet, g=not set yet']);
    assert.ok(await page.locator('#globals-panel').isHidden(), 'a program without globals');
    // In factorial(4), at line 10, which is also where factorial(5) waits: the line to run next
    // keeps its own mark.
    for (let steps = 0; steps < 4; steps++) await press(page, stepInto);
    assert.deepEqual([await current(page), await callers(page)], ['10', [10, 23]]);
    const marks = await page.evaluate(() => {
      const background = (element, pseudo) => getComputedStyle(element, pseudo).backgroundColor;
      return [
        background(document.querySelector('#source [aria-current="step"]')),
        background(document.querySelector('.legend-next'), '::before'),
      ];
    });
    assert.equal(marks[0], marks[1], 'the line to run next is marked as the legend says');
    // Into each call, down to factorial(1), which returns at once: line 8.
    for (let steps = 0; (await current(page)) !== '8' && steps < 20; steps++) {
      await press(page, stepInto);
    }
    assert.deepEqual(await frames(page), [
      'factorial open: n=1',
      'factorial closed: n=2',
      'factorial closed: n=3',
      'factorial closed: n=4',
      'factorial closed: n=5',
      'main closed: f=not set yet, g=not set yet',
    ]);
    assert.deepEqual(await callers(page), [10, 23]);
    assert.ok(await page.locator('.legend-caller').isVisible());
    assert.deepEqual(await axeViolations(page), [], 'five calls deep');
    assert.match(
      await page.locator('#step-words').textContent(),
      /^At line 8 in factorial, with n at 1: /,
    );
    // Step out: back in factorial(2), past its call, at its closing brace.
    await press(page, stepOut);
    assert.equal(await current(page), '11');
    assert.deepEqual((await frames(page))[0], 'factorial open: n=2');
    // Step over, four times, goes back out to main, past each return, with f set.
    const stepOver = page.getByRole('button', { name: 'Step over' });
    for (let i = 0; i < 4; i++) await press(page, stepOver);
    assert.equal(await current(page), '24');
    assert.deepEqual(await frames(page), ['main open: f=120, g=not set yet']);
    assert.deepEqual(await callers(page), []);
    // Step over a whole call: from line 24 to 25, with g set.
    await press(page, stepOver);
    assert.equal(await current(page), '25');
    assert.equal(await page.locator('#frames [data-local="g"]').textContent(), '3');
    await context.close();
  });
}

// With the keyboard alone: the step buttons, and a caller's frame opened from its summary.
test('the calls are stepped into and out of, and opened, from the keyboard', async () => {
  const { context, page } = await stepThrough(recursion);
  const count = page.locator('#step-count');
  await page.getByRole('button', { name: 'Step into' }).focus();
  for (const step of [2, 3, 4]) {
    await page.keyboard.press('Enter');
    await count.filter({ hasText: new RegExp(`^Step ${step} of`) }).waitFor();
  }
  // Two calls deep, in factorial(4): its caller's frame, factorial(5), is closed until opened.
  assert.deepEqual(await frames(page), [
    'factorial open: n=4',
    'factorial closed: n=5',
    'main closed: f=not set yet, g=not set yet',
  ]);
  await page.locator('#frames > li').nth(1).locator('summary').focus();
  await page.keyboard.press('Enter');
  assert.equal((await frames(page))[1], 'factorial open: n=5');
  // Tab from Step into, past Step over, to Step out.
  await page.getByRole('button', { name: 'Step into' }).focus();
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'step-out');
  const before = await count.textContent();
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    (text) => document.getElementById('step-count').textContent !== text,
    before,
  );
  assert.deepEqual((await frames(page)).slice(0, 1), ['factorial open: n=5']);
  assert.equal(await page.locator('#source [aria-current="step"]').getAttribute('data-line'), '11');
  await context.close();
});

// A vector's elements, a cell each under its index, as a loop fills it: the cell that a step adds
// is marked, and those it leaves alone are not.
test("a vector's cells change as a loop fills it", async () => {
  const { context, page } = await stepThrough(fixture('vector-filled-in-a-loop'), {
    width: 390,
    height: 844,
  });
  const cells = () =>
    page
      .locator('[data-local="squares"] + .cells li, [data-local="squares"] ~ .cells li')
      .evaluateAll((items) =>
        items.map(
          (item) =>
            `${item.querySelector('.index').textContent}:${item.lastChild.textContent}` +
            (item.classList.contains('changed') ? '*' : ''),
        ),
      );
  const next = page.getByRole('button', { name: 'Next step' });
  const seen = [];
  for (let i = 0; i < 12; i++) {
    const shown = await cells();
    // Each new content as it first shows, at the step that changed it.
    const content = (list) => list?.join().replaceAll('*', '');
    if (shown.length > 0 && content(seen.at(-1)) !== content(shown)) seen.push(shown);
    await press(page, next);
  }
  assert.deepEqual(seen.slice(0, 3), [['0:1*'], ['0:1', '1:4*'], ['0:1', '1:4', '2:9*']]);
  const words = await page.locator('[data-local="squares"]').textContent();
  assert.match(words, /^std::vector of length \d, capacity \d = \{1, 4, 9/);
  await context.close();
});

// The globals stand in a panel of their own, which every call sees, and a program without any has
// none.
test('the globals stand apart, seen from every call', async () => {
  const { context, page } = await stepThrough(fixture('globals-and-statics'));
  const globals = () =>
    page
      .locator('#globals [data-local]')
      .evaluateAll((values) =>
        values.map((value) => `${value.dataset.local}=${value.textContent}`),
      );
  assert.match(
    (await globals()).join(' '),
    /^counter=0 label=0x[0-9a-f]+ "count" history=\{0, 0, 0\}$/,
  );
  // In the first call to tick, once counter has gone up by 2.
  for (let i = 0; i < 5; i++) await press(page, page.getByRole('button', { name: 'Step into' }));
  assert.equal((await frames(page))[0], 'tick open: by=2, calls=1');
  assert.deepEqual(
    (await globals()).filter((text) => !text.startsWith('label')),
    ['counter=2', 'history={2, 0, 0}'],
  );
  assert.equal(
    await page.locator('#globals [data-local="history"]').getAttribute('class'),
    'changed',
  );
  assert.match(
    await page.locator('#frames [data-frame="main"] [data-local="last"]').textContent(),
    / → history\[0\], a global$/,
  );
  await context.close();
});
