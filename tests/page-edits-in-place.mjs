// Editing in place, as a learner does it: "Edit this program" turns the source box itself into the
// editor, beside the same panel, so that what an edit prints and how it ended are where the
// learner looks, on a laptop's screen and a phone's; the lesson's "Run it again" then runs the
// edit; and choosing a program, or closing the editor, puts the source box back with the edit
// kept for next time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import {
  ended as lessonReady,
  newBrowserContext,
  openEditor,
  setCode,
  siteUrl,
  sourceDir,
} from './open-page.mjs';

const screenshot = process.env.SCREENSHOT;
const mainSource = readFileSync(join(sourceDir, 'src', 'main.cpp'), 'utf8');
const startingAt = (start) => {
  assert.ok(mainSource.includes('int a = 10;'), 'src/main.cpp no longer starts a at 10');
  return mainSource.replace('int a = 10;', `int a = ${start};`);
};
const linesFrom = (start) =>
  Array.from({ length: 16 - start }, (_, i) => `value of a: ${start + i}\n`).join('');

const status = (page) => page.locator('#status');
const output = (page) => page.locator('#output').textContent();
const ended = (page) =>
  status(page)
    .filter({ hasText: /exit status|failed/ })
    .waitFor({ timeout: 90_000 });

// What the editor holds, a line of text for each of its lines.
const editorText = (page) =>
  page.locator('.cm-line').evaluateAll((lines) => lines.map((line) => line.textContent).join('\n'));

// Notes, from now on, after every change to the page and before the browser can draw it, each
// moment at which the source box and its heading tell of different programs: the box drawn
// beside the editor, or under the editor's heading.
const noteMixedMoments = (page) =>
  page.evaluate(() => {
    window.mixedMoments = [];
    const drawn = (id) => document.getElementById(id).checkVisibility();
    new MutationObserver(() => {
      const name = document.getElementById('program-name').textContent;
      if (drawn('source') && (drawn('editor') || name.endsWith('as you edit it'))) {
        window.mixedMoments.push(name);
      }
    }).observe(document.body, { attributes: true, childList: true, subtree: true });
  });

// Where an element stands on the screen (top, bottom) and on the page (pageTop), and whether it
// is drawn at all.
const placeOf = (page, selector) =>
  page.locator(selector).evaluate((element) => {
    const { top, bottom } = element.getBoundingClientRect();
    return { top, bottom, pageTop: top + scrollY, drawn: element.checkVisibility() };
  });

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  test(`at ${width}×${height}, the edit stands in the source box's place, and its run beside it`, async () => {
    const context = await newBrowserContext({ viewport: { width, height } });
    const page = await context.newPage();
    await page.goto(siteUrl());
    await lessonReady(page);
    const source = await placeOf(page, '#source');
    await page.getByRole('button', { name: 'Edit this program' }).click();
    await page.locator('.cm-content:focus').waitFor();
    const editor = await placeOf(page, '#editor');
    assert.equal((await placeOf(page, '#source')).drawn, false, 'the source box is still shown');
    assert.ok(
      Math.abs(editor.pageTop - source.pageTop) < 2,
      `the editor stands at ${editor.pageTop} px, the source box stood at ${source.pageTop} px`,
    );
    assert.ok(editor.top >= 0 && editor.top < height / 2, `the editor is at ${editor.top} px`);
    assert.match(await page.locator('#program-name').textContent(), /as you edit it/);
    // The panel tells of the edit, not of the original's run before it.
    assert.equal(await output(page), '');

    await setCode(page, startingAt(12));
    await page.getByRole('button', { name: 'Compile and run' }).click();
    await ended(page);
    assert.equal(await output(page), linesFrom(12));
    for (const selector of ['#output', '#status']) {
      const { top, bottom } = await placeOf(page, selector);
      assert.ok(top >= 0 && bottom <= height, `${selector} is at ${top}–${bottom} px`);
    }
    if (screenshot && width === 1280) {
      await page.screenshot({ path: join(dirname(screenshot), 'editor-in-place.png') });
    }
    await context.close();
  });
}

test('"Run it again" runs the edit; the chooser and "Close the editor" bring the source back', async () => {
  const { context, page } = await openEditor();
  await noteMixedMoments(page);
  await setCode(page, startingAt(13));
  await page.getByRole('button', { name: 'Run it again' }).click();
  await ended(page);
  assert.equal(await output(page), linesFrom(13));

  // A variant chosen takes the box; the edit waits in the editor for the next time it opens.
  await page.getByRole('combobox', { name: 'Which program' }).selectOption('no-early-exit');
  await page.locator('#program-name').filter({ hasText: 'no-early-exit' }).waitFor();
  assert.ok(await page.locator('#source').isVisible());
  assert.equal(await page.locator('#editor').isVisible(), false);
  assert.ok(await page.getByRole('button', { name: 'Edit this program' }).isVisible());
  await page.getByRole('button', { name: 'Run it again' }).click();
  await status(page).filter({ hasText: 'exit status' }).waitFor();
  assert.equal(
    await output(page),
    readFileSync(join(sourceDir, 'variants', 'no-early-exit.txt'), 'utf8'),
  );

  // The editor edits what the source box showed, the variant, and offers back the edit that it
  // put aside.
  const variantSource = await page.locator('#source').textContent();
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content:focus').waitFor();
  assert.equal(await editorText(page), variantSource);
  await page.getByRole('button', { name: 'Your earlier edit' }).click();
  assert.equal(await editorText(page), startingAt(13));
  await page.getByRole('button', { name: 'Close the editor' }).click();
  await page.locator('#source').waitFor();
  assert.equal(await page.locator('#editor').isVisible(), false);
  assert.match(await page.locator('#program-name').textContent(), /no-early-exit/);
  // Neither the chooser nor "Close the editor" ever shows the box under the edit's name, or
  // beside the editor.
  assert.deepEqual(await page.evaluate(() => window.mixedMoments), []);
  await context.close();
});

// The learner's own program, stepped through as the lesson's are: "Step through it" compiles the
// edit for stepping, records its steps in the tab, and shows them in the source box's place, with
// every local of main in the panel; a link to one of its steps reopens it there.
test('"Step through it" steps through the edit, every local shown, and a link reopens the step', async () => {
  const edited = mainSource
    .replace('int a = 10;', 'int a = 10;\n    bool even = true;')
    .replace('a++;', 'a += 2;\n        even = a % 2 == 0;');
  assert.notEqual(edited, mainSource, 'src/main.cpp no longer holds what the edit changes');
  const { context, page } = await openEditor();
  await setCode(page, edited);
  await page.getByRole('button', { name: 'Step through it' }).click();
  const count = page.locator('#step-count');
  await count.filter({ hasText: /^Step 1 of \d+$/ }).waitFor({ timeout: 90_000 });
  assert.ok(await page.locator('#source').isVisible());
  assert.equal(await page.locator('#editor').isVisible(), false);
  const locals = () =>
    page
      .locator('#locals [data-local]')
      .evaluateAll((values) =>
        values.map((value) => `${value.dataset.local}: ${value.textContent}`),
      );
  assert.deepEqual(await locals(), ['a: not set yet', 'even: not set yet']);
  const next = page.getByRole('button', { name: 'Next step' });
  // Past the title, a's and even's declarations, the first line and a += 2.
  for (let step = 2; step <= 6; step++) {
    await next.click();
    await count.filter({ hasText: `Step ${step} of` }).waitFor();
  }
  assert.deepEqual(await locals(), ['a: 12', 'even: true']);
  assert.equal(await page.locator('#value-of-a').textContent(), '12');
  assert.equal(await output(page), 'value of a: 10\n');
  assert.match(
    await page.locator('#step-words').textContent(),
    /^At line \d+, with a at 12, even at true: /,
  );

  const link = page.url();
  assert.match(new URL(link).hash, /^#code=[A-Za-z0-9_-]+&step=6$/);
  const reader = await context.newPage();
  await reader.goto(link);
  await reader
    .locator('#step-count')
    .filter({ hasText: /^Step 6 of \d+$/ })
    .waitFor({ timeout: 90_000 });
  assert.equal(await reader.locator('#value-of-a').textContent(), '12');
  assert.equal(await reader.locator('#link-note').isVisible(), false);

  // A step that the edit does not have opens it at its start, by the rule of every link.
  const stops = Number(/of (\d+)$/.exec(await count.textContent())[1]);
  for (const [step, note] of [
    ['999', `There is no step 999: the program in this link has ${stops} steps`],
    ['abc', 'The step “abc” is not a number'],
  ]) {
    await reader.goto('about:blank');
    await reader.goto(link.replace(/step=6$/, `step=${step}`));
    await reader
      .locator('#step-count')
      .filter({ hasText: `Step 1 of ${stops}` })
      .waitFor({ timeout: 90_000 });
    assert.equal(
      await reader.locator('#link-note').textContent(),
      `${note}, so this is the program in this link at its start.`,
    );
  }

  // Back in the editor, an edit that does not compile leaves nothing of the program stepped
  // before in the panel.
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await setCode(page, edited.replace('a += 2;', 'a += 2'));
  await page.getByRole('button', { name: 'Compile and run' }).click();
  await status(page).filter({ hasText: 'The compile failed' }).waitFor({ timeout: 90_000 });
  assert.deepEqual(await locals(), []);
  await context.close();
});

// At every step of a stepped edit, the panel and the sentence say the same of each local: its
// value, "not set yet" or "out of scope"; and a local declared without a value shows what it
// holds once its declaration has run. Two of the learner programs that the recorder is held to
// gdb with: locals given their value after their declaration, and two loops that each have an i.
for (const fixture of ['locals-set-after-their-declaration', 'two-loops-with-one-name']) {
  test(`stepping ${fixture}, the panel and the sentence agree on every local`, async () => {
    const folder = join(sourceDir, 'tests', 'fixtures', 'stepping');
    const trace = JSON.parse(readFileSync(join(folder, `${fixture}.json`), 'utf8'));
    const { context, page } = await openEditor();
    const source = readFileSync(join(folder, `${fixture}.cpp`), 'utf8');
    const sourceLines = source.split('\n');
    await setCode(page, source);
    await page.getByRole('button', { name: 'Step through it' }).click();
    const count = page.locator('#step-count');
    await count.filter({ hasText: /^Step 1 of \d+$/ }).waitFor({ timeout: 90_000 });
    const stops = Number(/of (\d+)$/.exec(await count.textContent())[1]);
    const states = new Set();
    let names = [];
    for (let step = 1; step <= stops; step++) {
      if (step > 1) {
        await page.getByRole('button', { name: 'Next step' }).click();
        await count.filter({ hasText: `Step ${step} of ${stops}` }).waitFor();
      }
      const { panel, words, line } = await page.evaluate(() => ({
        panel: [...document.querySelectorAll('#locals [data-local]')].map((value) => [
          value.dataset.local,
          value.textContent,
        ]),
        words: document.getElementById('step-words').textContent,
        line: document.querySelector('#source [aria-current="step"]').dataset.line,
      }));
      const said = panel.map(([name, text]) =>
        /^(not set yet|out of scope)$/.test(text) ? `${name} ${text}` : `${name} at ${text}`,
      );
      assert.ok(
        words.startsWith(`At line ${line}, with ${said.join(', ')}: `),
        `step ${step}: the panel says ${said.join(', ')}; the words, "${words}"`,
      );
      // Every test in these programs reads only locals, and its step says what it found.
      if (/^\s*(\}\s*)?(else\s+)?(if|while)\s*\(/.test(sourceLines[Number(line) - 1])) {
        assert.match(words, / is (true|false)[,:] /, `step ${step}, a test, says "${words}"`);
      }
      for (const [name, text] of panel) states.add(`${name}: ${text}`);
      names = panel.map(([name]) => name);
    }
    // Every local of gdb's trace is in the panel, and each shows a value at some step.
    assert.deepEqual(
      names,
      trace.locals.map(({ name }) => name),
    );
    for (const { name } of trace.locals) {
      assert.ok(
        [...states].some(
          (state) => state.startsWith(`${name}: `) && !/: (not set yet|out of scope)$/.test(state),
        ),
        `${name} never showed a value`,
      );
    }
    await context.close();
  });
}

// The table of passes, for the learner's own program, only where it tells the passes truly: a for
// loop that writes its line first on each pass has a row for each pass, with its step and its
// test; a program with no loop, or whose loop writes only on some passes, has no table at all.
const passTables = [
  [
    'for-loop-writing-each-pass',
    {
      head: ['pass', 'i when the line is written', 'i after i++', 'i <= 3'],
      rows: [
        ['1', '1', '2', 'true: run again'],
        ['2', '2', '3', 'true: run again'],
        ['3', '3', 'out of scope', 'false: leave'],
      ],
    },
  ],
  ['function-called-from-main', null],
  ['for-loop-with-nested-if', null],
];
for (const [fixture, table] of passTables) {
  test(`stepping ${fixture}, the table of passes ${table ? 'tells its loop' : 'is not shown'}`, async () => {
    const folder = join(sourceDir, 'tests', 'fixtures', 'stepping');
    const { context, page } = await openEditor();
    const passes = () =>
      page.evaluate(() => {
        const holder = document.getElementById('trace-table');
        if (!holder.closest('section').checkVisibility()) return null;
        const texts = (row) => [...row.cells].map((cell) => cell.textContent);
        return {
          head: [...holder.querySelectorAll('thead tr')].flatMap(texts),
          rows: [...holder.querySelectorAll('tbody tr')].map(texts),
        };
      });
    // Not while the edit is only edited, which has not been stepped through.
    assert.equal(await passes(), null);
    await setCode(page, readFileSync(join(folder, `${fixture}.cpp`), 'utf8'));
    await page.getByRole('button', { name: 'Step through it' }).click();
    const count = page.locator('#step-count');
    await count.filter({ hasText: /^Step 1 of \d+$/ }).waitFor({ timeout: 90_000 });
    assert.deepEqual(await passes(), table && { head: [], rows: [] });
    await page.getByRole('button', { name: 'Last step' }).click();
    await count.filter({ hasText: /^Step (\d+) of \1$/ }).waitFor();
    assert.deepEqual(await passes(), table);
    // The loop's own counter has left with the loop.
    if (table) {
      assert.equal(await page.locator('#locals [data-local="i"]').textContent(), 'out of scope');
    }
    await context.close();
  });
}

// An edit of more steps than the lesson's, stepped to its last and then run: the step controls
// reach its own last step, and the run then ends the stepping, with no line marked and the panel
// telling of the run.
test('an edit of 73 steps steps to its last, and "Run it again" then ends the stepping', async () => {
  const folder = join(sourceDir, 'tests', 'fixtures', 'stepping');
  const trace = JSON.parse(readFileSync(join(folder, 'a-long-main.json'), 'utf8'));
  const { context, page } = await openEditor();
  await setCode(page, readFileSync(join(folder, 'a-long-main.cpp'), 'utf8'));
  await page.getByRole('button', { name: 'Step through it' }).click();
  const count = page.locator('#step-count');
  const stops = trace.stops.length;
  await count.filter({ hasText: `Step 1 of ${stops}` }).waitFor({ timeout: 90_000 });
  await page.getByRole('button', { name: 'Last step' }).click();
  await count.filter({ hasText: `Step ${stops} of ${stops}` }).waitFor();
  assert.equal(
    await page.locator('#source [aria-current="step"]').getAttribute('data-line'),
    String(trace.stops.at(-1).line),
  );
  assert.equal(await output(page), trace.stops.at(-1).output);
  await page.getByRole('button', { name: 'Run it again' }).click();
  await ended(page);
  assert.equal(await output(page), trace.output);
  assert.equal(await page.locator('#source [aria-current], #source .just-ran').count(), 0);
  assert.match(await count.textContent(), /^Not stepping/);
  for (const value of await page.locator('#locals [data-local]').allTextContents()) {
    assert.equal(value, 'shown only while stepping');
  }
  await context.close();
});

// What the page says where a recording cannot give every step: a program that loops for ever
// inside a call, where no step comes, ends at the time limit; and one that writes without end is
// stopped, and its last step shows what it wrote.
const spinsInACall =
  '#include <iostream>\nvoid spin()\n{\n    while (true) {\n    }\n}\nint main()\n{\n' +
  '    std::cout << "before\\n";\n    spin();\n    return 0;\n}\n';
const writesForEver =
  "#include <iostream>\n#include <string>\nint main()\n{\n    std::string line(200, '=');\n" +
  '    for (;;) {\n        std::cout << line << "\\n";\n    }\n}\n';
test('a recording that cannot give every step says why, and keeps what it has', async () => {
  const { context, page } = await openEditor();
  await setCode(page, spinsInACall);
  await page.getByRole('button', { name: 'Step through it' }).click();
  await status(page)
    .filter({ hasText: 'Its steps could not be recorded: it ran past the time limit of 5 s.' })
    .waitFor({ timeout: 90_000 });

  await setCode(page, writesForEver);
  await page.getByRole('button', { name: 'Step through it' }).click();
  const count = page.locator('#step-count');
  await count.filter({ hasText: /^Step 1 of \d+$/ }).waitFor({ timeout: 90_000 });
  await page.getByRole('button', { name: 'Last step' }).click();
  await count.filter({ hasText: /^Step (\d+) of \1$/ }).waitFor();
  const words = await page.locator('#step-words').textContent();
  const [, lines] = /It had written (\d+) lines\.$/.exec(words) ?? [];
  assert.ok(lines > 0, `the last step says: ${words}`);
  assert.match(words, /the program was stopped here, as it wrote more than a run may/);
  assert.equal(await output(page), `${'='.repeat(200)}\n`.repeat(Number(lines)));

  await context.close();
});

// A recorder that cannot be loaded (here, one the host no longer has) says so.
test('a recorder that cannot be loaded says so', async () => {
  const context = await newBrowserContext({
    viewport: { width: 1280, height: 800 },
    serviceWorkers: 'block',
  });
  const page = await context.newPage();
  await page.route('**/step-worker.js', (route) => route.fulfill({ status: 404, body: '' }));
  await page.goto(siteUrl());
  await lessonReady(page);
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content:focus').waitFor();
  await page.getByRole('button', { name: 'Step through it' }).click();
  await status(page)
    .filter({ hasText: /^Its steps could not be recorded: the recorder could not be loaded/ })
    .waitFor({ timeout: 90_000 });
  await context.close();
});
