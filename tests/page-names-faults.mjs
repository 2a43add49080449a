// A learner's program that goes wrong, as the page names it: each program of fixtures/faults,
// compiled and run in the editor, then stepped through to its last step, stops at the same line in
// the same words, with that line marked, in the editor as an error is and in the source box.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { openEditor, output, setCode, sourceDir } from './open-page.mjs';

const status = (page) => page.locator('#status');

// A learner's program that stops at a fault, compiled and run, and stepped through: the run
// says what it did and at which line, and marks the line in the editor, as an error is marked;
// the stepping ends at the statement that main was running then, with what it had written, and
// its last step says the same, in the same words; a link to that step shows it. No word of the
// engine's reaches the page. Each program of fixtures/faults says on its last line where it
// stops, and why (its fault's kind, which the words need not name), or that it ends.
test('a program that stops at a fault stops run and stepped at its line, named the same', async () => {
  const folder = join(sourceDir, 'tests', 'fixtures', 'faults');
  const { context, page } = await openEditor();
  const count = page.locator('#step-count');
  const errorLines = () =>
    page
      .locator('.cm-line')
      .evaluateAll((lines) =>
        lines.flatMap((line, i) => (line.querySelector('.cm-lintRange-error') ? [i + 1] : [])),
      );
  // What the console box shows that the program wrote to standard output.
  const standardOutput = () =>
    page.locator('#output').evaluate((box) => {
      const copy = box.cloneNode(true);
      for (const span of copy.querySelectorAll('.stderr')) span.remove();
      return copy.textContent;
    });
  let link = null;
  for (const name of readdirSync(folder).filter((file) => file.endsWith('.cpp'))) {
    const source = readFileSync(join(folder, name), 'utf8');
    const [, line, , , last = line] =
      /^\/\/ Stops at line (\d+): ([\w-]+)(?:, in a call from line (\d+))?(?:, its last step at line (\d+))?\.$/m.exec(
        source,
      ) ?? [];
    if (!(await page.locator('.cm-content').isVisible())) {
      await page.getByRole('button', { name: 'Edit this program' }).click();
    }
    await setCode(page, source);
    await page.getByRole('button', { name: 'Compile and run' }).click();
    await status(page)
      .filter({ hasText: /^The program (stopped|ended)/ })
      .waitFor({ timeout: 90_000 });
    const said = await status(page).textContent();
    const written = await standardOutput();
    const marked = await errorLines();
    await page.getByRole('button', { name: 'Step through it' }).click();
    await count.filter({ hasText: /^Step 1 of \d+$/ }).waitFor({ timeout: 90_000 });
    await page.getByRole('button', { name: 'Last step' }).click();
    await count.filter({ hasText: /^Step (\d+) of \1$/ }).waitFor();
    const words = await page.locator('#step-words').textContent();
    const current = await page.locator('#source [aria-current="step"]').getAttribute('data-line');
    assert.equal(await output(page), written, `${name}: the same output, run and stepped`);
    assert.doesNotMatch(
      await page.locator('body').innerText(),
      /unreachable|RuntimeError|memory access|wasm/i,
      name,
    );
    if (line === undefined) {
      assert.deepEqual(marked, [], name);
      assert.equal(await page.locator('#source .fault').count(), 0, name);
      assert.equal(said, 'The program ended with exit status 0.', name);
      assert.match(words, /it exits with status 0\.$/, name);
      continue;
    }
    const [, clause] =
      new RegExp(`^The program stopped at line ${line}: (.+)\\.$`).exec(said) ?? [];
    assert.ok(clause, `${name}: the run says "${said}"`);
    assert.equal(current, last, `${name}: the last step's line`);
    assert.equal(await page.locator('#source .fault').getAttribute('data-line'), line, name);
    assert.ok(await page.locator('.legend-fault').isVisible(), name);
    // Calls that never end stop past the steps that the page records.
    const where = line === last ? 'here' : `at line ${line}`;
    const stopped = `(the program stopped ${where}|the page records at most [0-9,]+ steps, and the program went on past this one until it stopped at line ${line}): `;
    assert.match(words, new RegExp(`^At line ${last}\\b.*: ${stopped}`), name);
    assert.ok(
      words.includes(`: ${clause}. It had written`),
      `${name}: the last step says "${words}"`,
    );
    assert.deepEqual(marked, [Number(line)], `${name}: the line marked in the editor`);
    if (name === 'at-out-of-range.cpp') link = { url: page.url(), words };
  }
  const reader = await context.newPage();
  await reader.goto(link.url.replace(/#.*/, ''));
  await reader.goto(link.url);
  await reader
    .locator('#step-count')
    .filter({ hasText: /^Step (\d+) of \1$/ })
    .waitFor({ timeout: 90_000 });
  assert.equal(await reader.locator('#step-words').textContent(), link.words);
  await context.close();
});
