// What a learner's program reads from std::cin is what the editor's Input box holds: run, it reads
// the box's text to its end, then finds the end; stepped through, each read sets its local at the
// step after it, as under gdb with the same input; a shared link, and a link to a step, keep the
// input; and an empty box gives a program the end at once, as a console with nothing typed does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openEditor, output, setCode, sourceDir } from './open-page.mjs';

const status = (page) => page.locator('#status');
const inputBox = (page) => page.getByRole('textbox', { name: 'Input', exact: true });
const compileTimeout = 90_000;

// Compiles and runs what the editor holds, and resolves to what it wrote and how it ended.
async function compileAndRun(page) {
  await page.getByRole('button', { name: 'Compile and run' }).click();
  await status(page)
    .filter({ hasText: /^The (program|compile) (ended|stopped|failed|was stopped)/ })
    .waitFor({ timeout: compileTimeout });
  return { output: await output(page), status: await status(page).textContent() };
}

const sums =
  '#include <iostream>\n\nusing namespace std;\n\nint main()\n{\n    long sum = 0;\n' +
  '    int count = 0;\n    int number = 0;\n    while (cin >> number) {\n        sum += number;\n' +
  '        count++;\n    }\n    cout << count << " numbers, sum " << sum << "\\n";\n' +
  '    return 0;\n}\n';
const echoes =
  '#include <iostream>\n\nint main()\n{\n    char c;\n    while (std::cin.get(c)) {\n' +
  '        std::cout << c;\n    }\n    return 0;\n}\n';
const endedWell = 'The program ended with exit status 0.';
// More than the C library reads at once, so that the numbers come in several reads.
const manyNumbers = Array.from({ length: 2000 }, (_, i) => i + 1).join(' ');

test('a program reads the Input box as its standard input, to its end', async () => {
  const { context, page } = await openEditor();
  assert.equal(await inputBox(page).inputValue(), '', 'the box is empty at first');
  const cases = [
    ['two numbers', sums, '3 4\n', '2 numbers, sum 7\n', endedWell],
    ['numbers over several reads', sums, manyNumbers, '2000 numbers, sum 2001000\n', endedWell],
    // Given input, a read at its end is a program's own business: the page says nothing of it.
    ['fewer numbers than it could read', sums, '5', '1 numbers, sum 5\n', endedWell],
    ['text that is not ASCII, byte for byte', echoes, 'café, 10 €\n', 'café, 10 €\n', endedWell],
    [
      'an empty box, the end at once',
      sums,
      '',
      '0 numbers, sum 0\n',
      `${endedWell} It read standard input, and the page gives it none: it found the end at once.`,
    ],
  ];
  for (const [description, source, input, written, said] of cases) {
    await setCode(page, source);
    await inputBox(page).fill(input);
    assert.deepEqual(await compileAndRun(page), { output: written, status: said }, description);
  }
  await context.close();
});

// A learner program of the tests whose gdb trace was recorded with its .input as its standard
// input: the page, given the same text, shows gdb's values at every stop.
const fixture = join(sourceDir, 'tests', 'fixtures', 'stepping', 'reads-numbers');
const fixtureSource = readFileSync(`${fixture}.cpp`, 'utf8');
const fixtureInput = readFileSync(`${fixture}.input`, 'utf8');
const gdbs = JSON.parse(readFileSync(`${fixture}.json`, 'utf8'));

// What gdb's trace has at STOP: its line, and each local that it has a value of there.
const gdbsStop = (stop) => ({
  line: stop.line,
  values: Object.fromEntries(
    gdbs.locals.flatMap(({ name }, i) => (stop.values[i] === null ? [] : [[name, stop.values[i]]])),
  ),
});
// What the page shows of the same: the marked line, and the locals that EXPECTED has values of.
const shownStop = (page, expected) =>
  page.evaluate(
    (names) => ({
      line: Number(document.querySelector('#source [aria-current="step"]')?.dataset.line),
      values: Object.fromEntries(
        names.map((name) => [
          name,
          document.querySelector(`#locals [data-local="${name}"]`)?.textContent,
        ]),
      ),
    }),
    Object.keys(expected.values),
  );

test('stepped through, each read sets its local as under gdb, and a link keeps the input', async () => {
  const { context, page } = await openEditor();
  const count = page.locator('#step-count');
  await setCode(page, fixtureSource);
  await inputBox(page).fill(fixtureInput);
  await page.getByRole('button', { name: 'Step through it' }).click();
  const stops = gdbs.stops.length;
  await count.filter({ hasText: `Step 1 of ${stops}` }).waitFor({ timeout: compileTimeout });
  // The first stop at which the count, the input's first number, has been read.
  const [first] = fixtureInput.trim().split(/\s+/);
  const countRead = gdbs.stops.findIndex((stop) => gdbsStop(stop).values.count === first);
  assert.ok(countRead > 0, "gdb's trace never has the count read");
  let link = null;
  for (const [index, stop] of gdbs.stops.entries()) {
    if (index > 0) await page.getByRole('button', { name: 'Next step' }).click();
    await count.filter({ hasText: `Step ${index + 1} of ${stops}` }).waitFor();
    const expected = gdbsStop(stop);
    assert.deepEqual(await shownStop(page, expected), expected, `step ${index + 1}`);
    if (index === countRead) link = page.url();
  }
  assert.equal(await output(page), gdbs.output);

  // A link to the step after the read opens there, the input in the box, read the same.
  assert.match(link, /#code=[\w-]+&input=[\w-]+&step=\d+$/);
  const reader = await context.newPage();
  await reader.goto(link);
  await reader
    .locator('#step-count')
    .filter({ hasText: `Step ${countRead + 1} of ${stops}` })
    .waitFor({ timeout: compileTimeout });
  const expected = gdbsStop(gdbs.stops[countRead]);
  assert.deepEqual(await shownStop(reader, expected), expected);
  // Back in the editor, the box holds the link's input.
  await reader.getByRole('button', { name: 'Edit this program' }).click();
  assert.equal(await inputBox(reader).inputValue(), fixtureInput);
  await context.close();
});

test('"Share" gives a link that reopens the program with its input, and runs it alike', async () => {
  const { context, page } = await openEditor();
  const input = '3 4\n# café\n';
  await setCode(page, sums);
  await inputBox(page).fill(input);
  const ran = await compileAndRun(page);
  assert.equal(ran.output, '2 numbers, sum 7\n');
  await page.getByRole('button', { name: 'Share' }).click();
  const link = await page.locator('#share-link').getAttribute('href');
  assert.match(link, /#code=[\w-]+&input=[\w-]+$/);

  // A link without input, as "Share" gives for an empty box, opens with the box empty.
  await inputBox(page).fill('');
  await page.getByRole('button', { name: 'Share' }).click();
  const withoutInput = await page.locator('#share-link').getAttribute('href');
  assert.match(withoutInput, /#code=[\w-]+$/);

  const unreadable =
    'The input in this link could not be read: it is not the base64url of a text. The Input ' +
    'box is empty.';
  for (const [description, url, box, note, run] of [
    ['with input', link, input, '', ran],
    ['without input', withoutInput, '', '', null],
    ['with input that is not base64url', `${withoutInput}&input=!!!`, '', unreadable, null],
  ]) {
    const reader = await context.newPage();
    await reader.goto(url);
    await reader.locator('.cm-content').waitFor();
    assert.equal(await inputBox(reader).inputValue(), box, description);
    assert.equal(await reader.locator('#link-note').textContent(), note, description);
    if (run) assert.deepEqual(await compileAndRun(reader), run, description);
    await reader.close();
  }
  await context.close();
});
