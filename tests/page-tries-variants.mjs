// Trying a variant in the page as a learner does: choose it, read its idea and its change,
// predict, press "Run it", and read what it printed beside the prediction. Each variant's program
// is the one its patch makes, loaded only when chosen, so it prints exactly what its .txt says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  ended,
  openPage,
  output,
  siteDir,
  siteUrl,
  sourceDir,
  variantNames,
} from './open-page.mjs';

const variantFile = (name, kind) =>
  readFileSync(join(sourceDir, 'variants', `${name}.${kind}`), 'utf8');

async function choose(page, name) {
  await page.getByRole('combobox', { name: 'Which program' }).selectOption(name);
  await page.locator('#program-name').filter({ hasText: name }).waitFor();
}

test('the chooser offers the program and every variant, each with its idea, in order', async () => {
  const { context, page } = await openPage();
  // The chooser comes into the page just after its first frame.
  await page.getByRole('combobox', { name: 'Which program' }).waitFor();
  const offered = await page
    .locator('#variant option')
    .evaluateAll((options) => options.map((option) => [option.value, option.textContent]));
  const ideas = variantNames().map((name) => [
    name,
    `${name}: ${variantFile(name, 'patch').split('\n')[0]}`,
  ]);
  assert.deepEqual(offered.slice(1).toSorted(), ideas.toSorted());
  assert.equal(offered[0][0], '');
  // A variant that refers back to others comes after them, as its patch says it builds on them.
  const order = offered.map(([name]) => name);
  const patchesBuildingOn = variantNames().filter((name) =>
    /^Builds on: /m.test(variantFile(name, 'patch')),
  );
  assert.ok(patchesBuildingOn.length > 0, 'no variant says what it builds on');
  for (const name of patchesBuildingOn) {
    const [, bases] = /^Builds on: (.*)$/m.exec(variantFile(name, 'patch'));
    for (const base of bases.split(',').map((word) => word.trim())) {
      assert.ok(order.indexOf(base) !== -1, `${name} builds on ${base}, which is not offered`);
      assert.ok(order.indexOf(base) < order.indexOf(name), `${name} is offered before ${base}`);
    }
  }
  await context.close();
});

for (const name of variantNames()) {
  test(`${name}, run in the page, prints what ${name}.txt says`, async () => {
    const { context, page, requests, errors } = await openPage();
    await ended(page);
    assert.ok(
      !requests.some((url) => url.includes(`/programs/${name}.`)),
      'a variant loads before it is chosen',
    );
    await choose(page, name);
    const patch = variantFile(name, 'patch');
    const change = patch.slice(patch.indexOf('@@'));
    const added = patch.split('\n').filter((line) => /^\+[^+]/.test(line));
    const addedComments = added.filter((line) => /^\+\s*\/\//.test(line));
    assert.ok(addedComments.length > 0, `${name}.patch writes no comment`);
    // Until it has run, the page says nothing of what the variant prints: the comments that its
    // patch writes stand folded, in the source box and in the change, each line in its place.
    const pageText = () => page.locator('body').textContent();
    for (const comment of addedComments) {
      const words = comment.replace(/^\+\s*\/\/\s*/, '');
      assert.ok(!(await pageText()).includes(words), `before a run, the page shows ${comment}`);
    }
    const { source: patched } = JSON.parse(
      readFileSync(join(siteDir, 'variants', `${name}.json`), 'utf8'),
    );
    const codeOf = (text) => text.split('\n').map((line) => line.replace(/\/\/.*/, '//'));
    assert.deepEqual(codeOf(await page.locator('#source').textContent()), codeOf(patched));
    assert.deepEqual(codeOf(await page.locator('#change').textContent()), codeOf(change));
    assert.equal(await output(page), '');
    await page.evaluate(() => {
      document.title = 'not set by the variant';
    });
    await page.getByRole('button', { name: 'Run it', exact: true }).click();
    await ended(page);
    assert.equal(await output(page), variantFile(name, 'txt'));
    // Once it has run, its comments are there to read.
    assert.equal(await page.locator('#change').textContent(), change);
    assert.equal(await page.locator('#source').textContent(), patched);
    // It ran as the learner's own programs run: a WASI module in the page's run worker, which
    // hands the tab the title that the program sets.
    for (const file of [`programs/${name}.wasm`, 'run-worker.js']) {
      assert.ok(requests.includes(new URL(file, siteUrl()).href), `${file} was not fetched`);
    }
    assert.equal(await page.title(), 'earlyexit.test');
    assert.equal(
      await page.locator('#status').textContent(),
      'The program ended with exit status 0.',
    );
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// Predictions as a learner types them, and what the page says of each once the variant has run,
// for one that prints nothing and ones that print lines. A prediction holds only when both of its
// halves hold, so each half is wrong alone in a row of its own; the halves are each held against
// what ran, even where they disagree with each other; and the words say back what was typed.
const ran = (printed) => `${printed}, and ended with exit status 0.`;
const nothing = ran('It printed nothing');
const tenLines = ran('It printed 10 lines, the last “value of a: 19”');
const predictions = [
  // [variant, lines typed, last line typed, what the page says]
  [
    'no-early-exit',
    '10',
    'value of a: 19',
    `You predicted 10 lines, the last “value of a: 19”. ${tenLines} Your prediction held.`,
  ],
  [
    'no-early-exit',
    '10',
    'value of a: 15',
    `You predicted 10 lines, the last “value of a: 15”. ${tenLines} Your prediction did not hold.`,
  ],
  [
    'no-early-exit',
    '6',
    'value of a: 19',
    `You predicted 6 lines, the last “value of a: 19”. ${tenLines} Your prediction did not hold.`,
  ],
  [
    'no-early-exit',
    '6',
    'value of a: 15',
    `You predicted 6 lines, the last “value of a: 15”. ${tenLines} Your prediction did not hold.`,
  ],
  [
    'no-early-exit',
    '10',
    'nothing',
    `You predicted 10 lines, “nothing” for its last line. ${tenLines} Your prediction did not hold.`,
  ],
  [
    'no-early-exit',
    '10 lines',
    'value of a: 19',
    `You predicted the last “value of a: 19”. ${tenLines} “10 lines” is not a number of lines, so it is not judged. Your prediction held.`,
  ],
  [
    'no-early-exit',
    '',
    '  value of a: 19 ',
    `You predicted the last “value of a: 19”. ${tenLines} Your prediction held.`,
  ],
  [
    'no-early-exit',
    '10',
    'value of a:  19',
    `You predicted 10 lines, the last “value of a:  19”. ${tenLines} Your prediction did not hold.`,
  ],
  [
    'pre-tested-loop',
    '',
    'Nothing',
    `You predicted “Nothing” for its last line. ${nothing} Your prediction held.`,
  ],
  [
    'pre-tested-loop',
    '',
    'NOTHING.',
    `You predicted “NOTHING.” for its last line. ${nothing} Your prediction held.`,
  ],
  [
    'pre-tested-loop',
    '1',
    'Nothing',
    `You predicted 1 line, “Nothing” for its last line. ${nothing} Your prediction did not hold.`,
  ],
  [
    'pre-tested-loop',
    '0',
    'value of a: 20',
    `You predicted 0 lines, the last “value of a: 20”. ${nothing} Your prediction did not hold.`,
  ],
  ['pre-tested-loop', ' 0 ', '', `You predicted 0 lines. ${nothing} Your prediction held.`],
  ['pre-tested-loop', 'ten', '', `${nothing} “ten” is not a number of lines, so it is not judged.`],
  [
    'start-past-exit',
    '0',
    '',
    `You predicted 0 lines. ${ran('It printed 1 line, the last “value of a: 20”')} Your prediction did not hold.`,
  ],
  ['inclusive-test', '', '', ran('It printed 5 lines, the last “value of a: 14”')],
];

test('a prediction is reported as held or not beside what the variant printed', async () => {
  const { context, page } = await openPage();
  await ended(page);
  for (const [name, lines, last, said] of predictions) {
    await choose(page, name);
    await page.getByLabel('How many lines will it print?').fill(lines);
    await page.getByLabel('Its last line').fill(last);
    await page.getByLabel('Its last line').press('Enter');
    await ended(page);
    await page.locator('#verdict').filter({ hasText: 'exit status' }).waitFor();
    const verdict = await page.locator('#verdict').textContent();
    assert.equal(verdict, said, `${name}, ${lines} lines, "${last}"`);
  }
  await context.close();
});

// Every program's answer, the last line it prints, which the placeholder may not give away.
const lastLineOf = (text) => text.trimEnd().split('\n').at(-1);
const answers = [
  lastLineOf(readFileSync(join(sourceDir, 'tests', 'expected-output.txt'), 'utf8')),
  ...variantNames().map((name) => lastLineOf(variantFile(name, 'txt'))),
].filter(Boolean);

test('each variant is predicted afresh, and after "Run it" the words tell of the run', async () => {
  const { context, page } = await openPage();
  await ended(page);
  const [first, ...others] = variantNames();
  await choose(page, first);
  await page.getByLabel('How many lines will it print?').fill('3');
  await page.getByLabel('Its last line').fill('value of a: 12');
  for (const name of others) {
    await choose(page, name);
    const fields = await page
      .locator('#predicted-lines, #predicted-last')
      .evaluateAll((inputs) => inputs.map((input) => [input.value, input.placeholder]));
    assert.deepEqual(
      fields.map(([value]) => value),
      ['', ''],
      `${name} starts with the fields of the variant before it`,
    );
    const [, [, placeholder]] = fields;
    assert.ok(!answers.includes(placeholder), `${name}'s placeholder gives "${placeholder}"`);
  }
  assert.equal(
    await page.locator('#step-words').textContent(),
    'Predict what it prints, then press “Run it”; or step through it.',
  );
  await page.getByRole('button', { name: 'Run it', exact: true }).click();
  await ended(page);
  assert.equal(
    await page.locator('#step-words').textContent(),
    'It runs to its end, as in a console; press “Next” to step through it a line at a time.',
  );
  await context.close();
});

test('a variant can be stepped through after it has run, and back to the program', async () => {
  const { context, page } = await openPage();
  await ended(page);
  await choose(page, 'bound-decides-first');
  await page.getByRole('button', { name: 'Run it', exact: true }).click();
  await ended(page);
  await page.getByRole('button', { name: 'Last step' }).click();
  await page.locator('#step-count').filter({ hasText: 'Step 15 of 15' }).waitFor();
  assert.equal(await output(page), variantFile('bound-decides-first', 'txt'));
  await page.getByRole('combobox', { name: 'Which program' }).selectOption('');
  await page.getByRole('button', { name: 'Run it again' }).click();
  await ended(page);
  assert.equal(
    await output(page),
    readFileSync(join(sourceDir, 'tests', 'expected-output.txt'), 'utf8'),
  );
  await context.close();
});

// Stepping a variant to its end shows what it prints as a run does, so its comments unfold there,
// in place, with the last step still marked; a step before the end leaves them folded.
test('a variant stepped to its end shows its comments, its last step still marked', async () => {
  const { context, page } = await openPage({ hash: '#variant=inclusive-test&step=2' });
  await page
    .locator('#step-count')
    .filter({ hasText: /^Step 2 of / })
    .waitFor();
  const unfolded = 'the lines for 15 to 19 are never written';
  assert.ok(!(await page.locator('body').textContent()).includes(unfolded));
  await page.getByRole('button', { name: 'Last step' }).click();
  await page.locator('#source').filter({ hasText: unfolded }).waitFor();
  assert.ok((await page.locator('#change').textContent()).includes(unfolded));
  const [stepShown, stops] = (await page.locator('#step-count').textContent())
    .match(/\d+/g)
    .map(Number);
  assert.equal(stepShown, stops);
  assert.equal(await page.locator('#source [aria-current="step"]').count(), 1);
  await context.close();
});
