// Links to the page: the address holds the program shown and the step, so that a link reopens
// the same variant at the same step; stepping replaces the address rather than adding to the
// history; and a link to a variant or a step that does not exist opens the program at its start
// and says so, never a broken page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ended, openPage, recordedTrace, shownStep, shownValue } from './open-page.mjs';

const stepOf = (trace, step) => {
  const stop = trace.stops[step - 1];
  return {
    line: stop.line,
    a: shownValue(trace, stop),
    output: stop.output,
  };
};
const shown = async (page) => {
  const { line, a, output } = await shownStep(page);
  return { line, a, output };
};

// The first step, one in the middle and the last, of the program and of a variant: the ends are
// where a test of the range goes wrong by one.
for (const [hash, name, step, stops] of [
  ['#step=1', '', 1, 27],
  ['#step=26', '', 26, 27],
  ['#step=27', '', 27, 27],
  ['#variant=continue-instead-of-break&step=1', 'continue-instead-of-break', 1, 48],
  ['#variant=continue-instead-of-break&step=12', 'continue-instead-of-break', 12, 48],
  ['#variant=continue-instead-of-break&step=48', 'continue-instead-of-break', 48, 48],
  ['#variant=pre-tested-loop&step=3', 'pre-tested-loop', 3, 4],
]) {
  test(`${hash} opens ${name || 'the program'} at step ${step}`, async () => {
    const { context, page, errors } = await openPage({ hash });
    // Whichever step the page settles on: a link it refused opens step 1 of the program.
    const count = page.locator('#step-count');
    await count.filter({ hasText: /^Step \d+ of \d+$/ }).waitFor();
    assert.equal(await count.textContent(), `Step ${step} of ${stops}`);
    const note = page.locator('#link-note');
    assert.equal(await note.isVisible(), false, await note.textContent());
    assert.equal(await page.locator('#variant').inputValue(), name);
    assert.deepEqual(await shown(page), stepOf(recordedTrace(name), step));
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('stepping and choosing keep the address up to date, with no history entry each', async () => {
  const { context, page } = await openPage({ hash: '#variant=no-early-exit' });
  await page.locator('#program-name').filter({ hasText: 'no-early-exit' }).waitFor();
  const entries = await page.evaluate(() => history.length);
  const next = page.getByRole('button', { name: 'Next step' });
  for (let step = 1; step <= 4; step++) {
    await next.click();
    await page.waitForFunction((step) => location.hash.endsWith(`step=${step}`), step);
  }
  assert.equal(new URL(page.url()).hash, '#variant=no-early-exit&step=4');
  await page.locator('#variant').selectOption('');
  await page.waitForFunction(() => location.hash === '');
  await page.getByRole('button', { name: 'Last step' }).click();
  await page.waitForFunction(() => location.hash === '#step=27');
  assert.equal(await page.evaluate(() => history.length), entries);
  await context.close();
});

// A link to a variant that does not exist opens the program; a link to a step that the program
// asked for does not have opens that program at its start. The note says which, and why, in full.
for (const [hash, note, name, stops] of [
  [
    '#variant=no-such-variant&step=3',
    'There is no variant called “no-such-variant”, so this is the program itself, at its start.',
    '',
    27,
  ],
  [
    '#step=28',
    'There is no step 28: the program has 27 steps, so this is the program at its start.',
    '',
    27,
  ],
  [
    '#step=0',
    'There is no step 0: the program has 27 steps, so this is the program at its start.',
    '',
    27,
  ],
  [
    '#step=-3',
    'There is no step -3: the program has 27 steps, so this is the program at its start.',
    '',
    27,
  ],
  [
    '#step=twelve',
    'The step “twelve” is not a number, so this is the program at its start.',
    '',
    27,
  ],
  [
    '#variant=pre-tested-loop&step=99',
    'There is no step 99: pre-tested-loop has 4 steps, so this is pre-tested-loop at its start.',
    'pre-tested-loop',
    4,
  ],
  [
    '#variant=continue-instead-of-break&step=abc',
    'The step “abc” is not a number, so this is continue-instead-of-break at its start.',
    'continue-instead-of-break',
    48,
  ],
]) {
  test(`${hash} opens ${name || 'the program'} at its start, with a note`, async () => {
    const { context, page, errors } = await openPage({ hash });
    await page
      .locator('#step-count')
      .filter({ hasText: `Step 1 of ${stops}` })
      .waitFor();
    assert.equal(await page.locator('#link-note').textContent(), note);
    assert.equal(await page.locator('#variant').inputValue(), name);
    assert.deepEqual(await shown(page), stepOf(recordedTrace(name), 1));
    await page.getByRole('button', { name: 'Run it again' }).click();
    await ended(page);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// A link whose code cannot be read opens nothing as if it came from it: not the editor, not the
// compiler, not a note that code came from a link; only the program itself, and a note that says
// why.
for (const hash of ['#code=!!!notbase64', '#code=_w&step=3']) {
  test(`${hash} says that its code could not be read, and opens the program itself`, async () => {
    const { context, page, requests, errors } = await openPage({ hash });
    await ended(page);
    await page.locator('#link-note').filter({ hasText: /./ }).waitFor();
    assert.equal(
      await page.locator('#link-note').textContent(),
      'The code in this link could not be read: it is not the base64url of a text. This is the ' +
        'program itself, as the page shows it without a link.',
    );
    assert.equal(await page.locator('#program-name').textContent(), 'src/main.cpp');
    assert.ok(await page.locator('#source').isVisible());
    for (const hidden of ['#editor-tools', '#from-link']) {
      assert.equal(await page.locator(hidden).isVisible(), false, `${hidden} is shown`);
    }
    assert.deepEqual(
      requests.filter((url) => /\/(editor\.js|compile-worker\.js|compiler\/)/.test(url)),
      [],
    );
    assert.deepEqual(errors, []);
    await context.close();
  });
}
