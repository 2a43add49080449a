// The page for a screen reader, as axe-core (pinned in package-lock.json) checks it: no violation
// at load, mid-step, with a variant chosen, or after a run; and each step's sentence is announced
// through a live region.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { axeViolations as violations, ended, openPage, recordedTrace } from './open-page.mjs';

test('axe finds no violation at load, mid-step, with a variant chosen, or after a run', async () => {
  const { context, page } = await openPage();
  await ended(page);
  assert.deepEqual(await violations(page), [], 'at load');

  await page.goto(page.url() + '#step=25');
  await page.locator('#trace-table tr[aria-current="true"]').waitFor();
  assert.deepEqual(await violations(page), [], 'mid-step');

  await page.locator('#variant').selectOption('continue-instead-of-break');
  await page.locator('#variant-change').waitFor();
  assert.deepEqual(await violations(page), [], 'with a variant chosen');

  await page.getByLabel('How many lines will it print?').fill('10');
  await page.getByRole('button', { name: 'Run it', exact: true }).click();
  await ended(page);
  await page.locator('#verdict').filter({ hasText: 'prediction' }).waitFor();
  assert.deepEqual(await violations(page), [], 'after a run');
  await context.close();
});

// axe accepts a placeholder as a field's name, which is gone once the learner types; so each
// field of the page is asked for the label that names it, by for= or by holding it, or the
// element that aria-labelledby points at. Where the field shows, its label must show too.
const labels = [
  ['step', 'Step'],
  ['input', 'Input'],
  ['progress', 'Fetching the compiler'],
  ['variant', 'Which program'],
  ['predicted-lines', 'How many lines will it print?'],
  ['predicted-last', 'Its last line (or “Nothing”)'],
];

test('every field of the page is named by a label of its own, not by its placeholder', async () => {
  const { context, page } = await openPage();
  await ended(page);
  // The chooser and the prediction come into the page once it is idle after its first frame.
  await page.locator('#predicted-last').waitFor();
  const named = await page
    .locator('input, select, textarea, progress, meter, [placeholder]')
    .evaluateAll((fields) =>
      fields.map((field) => {
        const labelledBy = (field.getAttribute('aria-labelledby') ?? '')
          .split(/\s+/)
          .map((id) => id && document.getElementById(id));
        const naming = [...(field.labels ?? []), ...labelledBy].filter(
          (element) => element && (!field.checkVisibility() || element.checkVisibility()),
        );
        const text = naming.map((element) => element.textContent).join(' ');
        return [field.id || field.localName, text.replace(/\s+/g, ' ').trim()];
      }),
    );
  assert.deepEqual(named, labels);
  await context.close();
});

test("each step's sentence is in a live region, and the page's controls are buttons", async () => {
  const { context, page } = await openPage({ hash: '#step=25' });
  await page.locator('[aria-current="step"]').waitFor();
  const words = page.locator('#step-words');
  assert.equal(await words.getAttribute('aria-live'), 'polite');
  assert.match(await words.textContent(), /a > 15 is true/);
  for (const name of ['First step', 'Previous step', 'Next step', 'Last step', 'Run it again']) {
    const button = page.getByRole('button', { name, exact: true });
    assert.equal(await button.evaluate((element) => element.tagName), 'BUTTON', name);
  }
  const slider = page.getByRole('slider', { name: 'Step' });
  assert.equal(await slider.count(), 1);
  // It says which step of how many, not its number alone.
  const steps = recordedTrace().stops.length;
  assert.equal(await slider.getAttribute('aria-valuetext'), `step 25 of ${steps}`);
  await page.getByRole('button', { name: 'Run it again' }).click();
  await ended(page);
  assert.equal(await slider.getAttribute('aria-valuetext'), `not stepping, ${steps} steps`);
  await context.close();
});
