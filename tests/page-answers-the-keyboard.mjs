// The page with the keyboard alone: Tab reaches every control, the arrow keys step when a step
// control has focus, and after each action focus stays on a control, never on the body.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ended, openPage, output, recordedTrace, shownStep, variantNames } from './open-page.mjs';

// The program's steps, as many as its trace holds, and the line of its last.
const { stops } = recordedTrace();
const steps = stops.length;
const lastLine = stops.at(-1).line;

const focused = (page) =>
  page.evaluate(() => document.activeElement.id || document.activeElement.tagName);

const controls = [
  'first-step',
  'previous-step',
  'next-step',
  'last-step',
  'step',
  // The source and the console box, which scroll.
  'source',
  'output',
  'run-again',
  'edit',
  'variant',
  'predicted-lines',
  'predicted-last',
  'run-it',
];

test('Tab reaches every control, in the order the page shows them', async () => {
  const { context, page } = await openPage();
  await ended(page);
  const reached = [];
  for (let press = 0; press < 30 && reached.at(-1) !== 'run-it'; press++) {
    await page.keyboard.press('Tab');
    reached.push(await focused(page));
  }
  assert.deepEqual(reached, controls);
  await context.close();
});

test('the arrow keys step from any step control, and focus stays on it', async () => {
  const { context, page } = await openPage();
  await ended(page);
  for (const [control, keys, line] of [
    ['next-step', ['ArrowRight', 'ArrowRight', 'ArrowRight'], 24],
    ['previous-step', ['ArrowLeft'], 19],
    ['last-step', ['End'], lastLine],
    ['first-step', ['Home', 'ArrowUp'], 19],
    ['step', ['ArrowRight'], 24],
  ]) {
    await page.locator(`#${control}`).focus();
    for (const key of keys) await page.keyboard.press(key);
    await page
      .locator('[aria-current="step"]')
      .and(page.locator(`[data-line="${line}"]`))
      .waitFor();
    assert.equal(await focused(page), control, `after ${keys} on ${control}`);
  }
  await context.close();
});

// Each key that a step button answers, pressed on each of them and on the slider at step 5, and
// the step it goes to: back one, on one, or to an end, the same on every control.
for (const [key, step] of [
  ['ArrowLeft', 4],
  ['ArrowDown', 4],
  ['ArrowRight', 6],
  ['ArrowUp', 6],
  ['Home', 1],
  ['End', steps],
]) {
  test(`${key} on any step button at step 5 goes to step ${step}`, async () => {
    const { context, page } = await openPage({ hash: '#step=5' });
    const count = page.locator('#step-count');
    for (const control of ['first-step', 'previous-step', 'next-step', 'last-step', 'step']) {
      // Back to step 5 by its link, as a learner would reopen it.
      await page.evaluate(() => {
        location.hash = '#step=5';
      });
      await count.filter({ hasText: `Step 5 of ${steps}` }).waitFor();
      await page.locator(`#${control}`).focus();
      await page.keyboard.press(key);
      await count.filter({ hasNotText: `Step 5 of ${steps}` }).waitFor();
      assert.equal(await count.textContent(), `Step ${step} of ${steps}`, `${key} on ${control}`);
    }
    await context.close();
  });
}

test('Enter and Space on each button act, and leave focus on the button', async () => {
  const { context, page } = await openPage();
  await ended(page);
  await page.locator('#next-step').focus();
  await page.keyboard.press('Enter');
  await page.keyboard.press(' ');
  await page
    .locator('#step-count')
    .filter({ hasText: `Step 2 of ${steps}` })
    .waitFor();
  assert.equal(await focused(page), 'next-step');
  // At the last step "Next step" is off, but it keeps focus, and the step stays.
  await page.locator('#last-step').focus();
  await page.keyboard.press('Enter');
  await page
    .locator('#step-count')
    .filter({ hasText: `Step ${steps} of ${steps}` })
    .waitFor();
  await page.locator('#next-step').focus();
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  assert.equal((await shownStep(page)).count, `Step ${steps} of ${steps}`);
  assert.equal(await focused(page), 'next-step');

  await page.locator('#run-again').focus();
  await page.keyboard.press('Enter');
  await ended(page);
  assert.equal(await focused(page), 'run-again');

  // Choosing a variant from the keyboard, then running it from the form.
  await page.locator('#variant').focus();
  await page.keyboard.press('ArrowDown');
  await page.locator('#program-name').filter({ hasText: variantNames()[0] }).waitFor();
  assert.equal(await focused(page), 'variant');
  await page.locator('#run-it').focus();
  await page.keyboard.press('Enter');
  await ended(page);
  assert.notEqual(await output(page), '');
  assert.equal(await focused(page), 'run-it');
  await context.close();
});
