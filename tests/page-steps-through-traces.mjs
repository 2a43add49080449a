// The step view, driven as a learner drives it: at every stop of a trace that the build recorded,
// the page marks the line about to run and the line just run, and shows a and the output so far
// as the trace holds them; its sentence says where control goes next, and its table of passes
// marks the pass that the step is in. The site holds a trace of every program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  ended,
  openPage,
  recordedTrace,
  shownStep,
  shownValue,
  siteDir,
  sourceDir,
  variantNames,
} from './open-page.mjs';

// The page's own module of words, as the site serves it. It is imported from its text, because
// the site is no package and Node would have to guess what kind of module each of its files is.
const siteModule = (file) =>
  import(`data:text/javascript,${encodeURIComponent(readFileSync(join(siteDir, file), 'utf8'))}`);
const { describeStep } = await siteModule('trace-words.js');

// Steps through the whole trace of the program shown with "Next step", and returns every stop
// where the page differs from TRACE.
async function stepThrough(page, trace) {
  const next = page.getByRole('button', { name: 'Next step' });
  const differences = [];
  for (const [index, stop] of trace.stops.entries()) {
    await next.click();
    const count = `Step ${index + 1} of ${trace.stops.length}`;
    await page.locator('#step-count').filter({ hasText: count }).waitFor();
    const shown = await shownStep(page);
    const expected = {
      line: stop.line,
      ran: index ? trace.stops[index - 1].line : 0,
      a: shownValue(trace, stop),
      output: stop.output,
      count,
    };
    const { words, ...compared } = shown;
    if (JSON.stringify(compared) !== JSON.stringify(expected) || !words) {
      differences.push({ step: index + 1, expected, shown });
    }
  }
  return differences;
}

for (const name of ['', 'continue-instead-of-break', 'pre-tested-loop']) {
  test(`each step of ${name || 'the program'} shows the line, a and the output as recorded`, async () => {
    const { context, page, errors } = await openPage({ hash: name ? `#variant=${name}` : '' });
    await page
      .locator('#status')
      .filter({ hasText: name ? /^$/ : 'exit status' })
      .waitFor();
    assert.deepEqual(await stepThrough(page, recordedTrace(name)), []);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a trace with a value of a one off is caught', async () => {
  const trace = recordedTrace();
  const wrong = structuredClone(trace);
  wrong.stops[12].values[0] = String(Number(wrong.stops[12].values[0]) + 1);
  const { context, page } = await openPage({}, (page) =>
    page.route('**/traces/early-exit.json', (route) => route.fulfill({ json: wrong })),
  );
  await ended(page);
  const differences = await stepThrough(page, trace);
  assert.deepEqual(
    differences.map((difference) => difference.step),
    [13],
  );
  await context.close();
});

// The sentence at the stops that the lesson turns on, as the README tells them.
const sentences = [
  [5, "At line 29, with a at 11: a > 15 is false, so the if's body is skipped"],
  [6, 'At line 32, with a at 11: a < 20 is true, so the loop goes round again: line 24'],
  [25, 'At line 29, with a at 16: a > 15 is true, so line 30, break;, runs next.'],
  [26, 'At line 30, with a at 16: break leaves the loop at once, past its own test: line 34'],
  [3, 'At line 24, with a at 10: it writes “value of a: 10”; then line 25'],
  [4, 'At line 25, with a at 10: a goes from 10 to 11'],
  [27, 'return 0; ends main. The program has written 6 lines, and it exits with status 0.'],
];

test('the sentence says what the line does and where control goes next', async () => {
  const { context, page } = await openPage({ hash: '#step=1' });
  await page.locator('[aria-current="step"]').waitFor();
  for (const [step, sentence] of sentences) {
    await page.locator('#step').fill(String(step));
    await page
      .locator('#step-count')
      .filter({ hasText: `Step ${step} of` })
      .waitFor();
    assert.ok((await shownStep(page)).words.includes(sentence), `step ${step}: ${sentence}`);
  }
  await context.close();
});

// What the page says at the steps that matter, in every program that it steps: the first step,
// the step where a is set, both answers of every test that asks both, every way out of the loop,
// a continue, and the end of main. Code stands between backquotes, which the page shows as code.
const words = {
  'early-exit': {
    1: 'At line 17, with a not set yet: `SetConsoleTitleA("earlyexit.test");` runs; then line 19, `int a = 10;`, runs.',
    2: 'At line 19, with a not set yet: a is set to 10; then line 24, `cout << "value of a: " << a << endl;`, runs.',
    3: 'At line 24, with a at 10: it writes “value of a: 10”; then line 25, `a++;`, runs.',
    4: 'At line 25, with a at 10: a goes from 10 to 11; then line 29, `if (a > 15) {`, runs.',
    5: "At line 29, with a at 11: `a > 15` is false, so the if's body is skipped: line 32, `} while (a < 20);`, runs next.",
    6: 'At line 32, with a at 11: `a < 20` is true, so the loop goes round again: line 24, `cout << "value of a: " << a << endl;`, runs next.',
    25: 'At line 29, with a at 16: `a > 15` is true, so line 30, `break;`, runs next.',
    26: 'At line 30, with a at 16: `break` leaves the loop at once, past its own test: line 34, `return 0;`, runs next.',
    27: 'At line 34, with a at 16: `return 0;` ends main. The program has written 6 lines, and it exits with status 0.',
  },
  'bound-decides-first': {
    2: 'At line 19, with a not set yet: a is set to 10; then line 24, `cout << "value of a: " << a << endl;`, runs.',
    10: 'At line 32, with a at 12: `a < 13` is true, so the loop goes round again: line 24, `cout << "value of a: " << a << endl;`, runs next.',
    13: "At line 29, with a at 13: `a > 15` is false, so the if's body is skipped: line 32, `} while (a < 13);`, runs next.",
    14: 'At line 32, with a at 13: `a < 13` is false, so the loop ends: line 34, `return 0;`, runs next.',
    15: 'At line 34, with a at 13: `return 0;` ends main. The program has written 3 lines, and it exits with status 0.',
  },
  // Clang's build stops at `continue;`, and then at the loop's test that it jumps to.
  'continue-instead-of-break': {
    2: 'At line 19, with a not set yet: a is set to 10; then line 24, `cout << "value of a: " << a << endl;`, runs.',
    21: "At line 29, with a at 15: `a > 15` is false, so the if's body is skipped: line 32, `} while (a < 20);`, runs next.",
    22: 'At line 32, with a at 15: `a < 20` is true, so the loop goes round again: line 24, `cout << "value of a: " << a << endl;`, runs next.',
    25: 'At line 29, with a at 16: `a > 15` is true, so line 30, `continue;`, runs next.',
    26: 'At line 30, with a at 16: `continue` skips the rest of the body: line 32, `} while (a < 20);`, runs next.',
    27: 'At line 32, with a at 16: `a < 20` is true, so the loop goes round again: line 24, `cout << "value of a: " << a << endl;`, runs next.',
    45: 'At line 29, with a at 20: `a > 15` is true, so line 30, `continue;`, runs next.',
    46: 'At line 30, with a at 20: `continue` skips the rest of the body: line 32, `} while (a < 20);`, runs next.',
    47: 'At line 32, with a at 20: `a < 20` is false, so the loop ends: line 34, `return 0;`, runs next.',
    48: 'At line 34, with a at 20: `return 0;` ends main. The program has written 10 lines, and it exits with status 0.',
  },
  'inclusive-test': {
    2: 'At line 19, with a not set yet: a is set to 10; then line 24, `cout << "value of a: " << a << endl;`, runs.',
    17: "At line 29, with a at 14: `a >= 15` is false, so the if's body is skipped: line 32, `} while (a < 20);`, runs next.",
    18: 'At line 32, with a at 14: `a < 20` is true, so the loop goes round again: line 24, `cout << "value of a: " << a << endl;`, runs next.',
    21: 'At line 29, with a at 15: `a >= 15` is true, so line 30, `break;`, runs next.',
    22: 'At line 30, with a at 15: `break` leaves the loop at once, past its own test: line 34, `return 0;`, runs next.',
    23: 'At line 34, with a at 15: `return 0;` ends main. The program has written 5 lines, and it exits with status 0.',
  },
  'no-early-exit': {
    2: 'At line 19, with a not set yet: a is set to 10; then line 24, `cout << "value of a: " << a << endl;`, runs.',
    4: 'At line 25, with a at 10: a goes from 10 to 11; then line 26, `} while (a < 20);`, runs.',
    29: 'At line 26, with a at 19: `a < 20` is true, so the loop goes round again: line 24, `cout << "value of a: " << a << endl;`, runs next.',
    32: 'At line 26, with a at 20: `a < 20` is false, so the loop ends: line 28, `return 0;`, runs next.',
    33: 'At line 28, with a at 20: `return 0;` ends main. The program has written 10 lines, and it exits with status 0.',
  },
  'pre-tested-loop': {
    2: 'At line 19, with a not set yet: a is set to 20; then line 23, `while (a < 20) {`, runs.',
    3: 'At line 23, with a at 20: `a < 20` is false, so the loop ends: line 34, `return 0;`, runs next.',
    4: 'At line 34, with a at 20: `return 0;` ends main. The program has written 0 lines, and it exits with status 0.',
  },
  'start-past-exit': {
    2: 'At line 19, with a not set yet: a is set to 20; then line 24, `cout << "value of a: " << a << endl;`, runs.',
    4: 'At line 25, with a at 20: a goes from 20 to 21; then line 29, `if (a > 15) {`, runs.',
    5: 'At line 29, with a at 21: `a > 15` is true, so line 30, `break;`, runs next.',
    6: 'At line 30, with a at 21: `break` leaves the loop at once, past its own test: line 34, `return 0;`, runs next.',
    7: 'At line 34, with a at 21: `return 0;` ends main. The program has written 1 line, and it exits with status 0.',
  },
};

// The programs that the page steps, by the names of their traces, and the source of each as the
// page shows it, one line each.
const programs = ['early-exit', ...variantNames()];
const sourceLines = (name) =>
  (name === 'early-exit'
    ? readFileSync(join(sourceDir, 'src', 'main.cpp'), 'utf8')
    : JSON.parse(readFileSync(join(siteDir, 'variants', `${name}.json`), 'utf8')).source
  ).split('\n');
const siteTrace = (name) =>
  JSON.parse(readFileSync(join(siteDir, 'traces', `${name}.json`), 'utf8'));

test('the words of each step that matters, in the program and in every variant', () => {
  assert.deepEqual(Object.keys(words).sort(), [...programs].sort(), 'every program has its words');
  for (const name of programs) {
    for (const [step, sentence] of Object.entries(words[name])) {
      assert.equal(
        describeStep(siteTrace(name), sourceLines(name), Number(step) - 1),
        sentence,
        `${name}, step ${step}`,
      );
    }
  }
});

// No committed trace stops at `continue;`, which GCC's line table leaves out, nor at a test at the
// top of a loop that lets the body run: the fixture's loop has both, as Clang's build stops in it.
// The words of the steps EXPECTED ({ step: sentence }) of the fixture NAME, in tests/fixtures, a
// program and the trace that gdb recorded of it.
function assertWordsOf(name, expected) {
  const fixture = (file) => readFileSync(join(sourceDir, 'tests', 'fixtures', file), 'utf8');
  const trace = JSON.parse(fixture(`${name}.json`));
  const lines = fixture(`${name}.cpp`).split('\n');
  for (const [step, sentence] of Object.entries(expected)) {
    assert.equal(describeStep(trace, lines, Number(step) - 1), sentence, `step ${step}`);
  }
}

test('the words of a continue, and of a test at the top of a loop, from a trace that stops there', () => {
  assertWordsOf('continue-in-a-while-loop', {
    2: "At line 15, with a at 14: `a < 17` is true, so the loop's body runs: line 16, `a++;`, runs next.",
    4: 'At line 17, with a at 15: `a == 16` is false, so the if\'s body is skipped: line 20, `cout << "value of a: " << a << endl;`, runs next.',
    8: 'At line 17, with a at 16: `a == 16` is true, so line 18, `continue;`, runs next.',
    9: 'At line 18, with a at 16: `continue` skips the rest of the body: line 15, `while (a < 17) {`, runs next.',
    14: 'At line 15, with a at 17: `a < 17` is false, so the loop ends: line 23, `return 0;`, runs next.',
    15: 'At line 23, with a at 17: `return 0;` ends main. The program has written 2 lines, and it exits with status 0.',
  });
});

// Steps into a call and out of it say so, with what the call returns where it is a number, as a
// debugger's finish does; a return in a call sets what it returns, not the exit status; and a
// global that a step changes is told as a local is.
test('the words of a call, of its return and of a global it changes', () => {
  assertWordsOf('stepping/calls-of-every-kind', {
    3: 'At line 35, with a at 1, b at 2, counter not set yet, sum not set yet: `swapBoth(a, b);` calls `swapBoth`: line 21, `int kept = x;`, runs next, in that call.',
    16: 'At line 16 in `twice`, with n at 2, result at 4: the call to `twice` returns 4 to `main`, which calls `twice` again: line 15, `int result = 2 * n;`, runs next, in that call.',
    18: 'At line 16 in `twice`, with n at 1, result at 2: the call to `twice` returns 2 to `main`: line 39, `while (below(sum, 8)) {`, runs next.',
  });
  assertWordsOf('stepping/recursion', {
    9: 'At line 8 in `factorial`, with n at 1: `return 1;` sets what the call returns; then line 11, `}`, runs.',
  });
  assertWordsOf('stepping/globals-and-statics', {
    4: 'At line 13 in `tick`, with by at 2, calls at 1: counter goes from 0 to 2; then line 14, `history[calls - 1] = counter;`, runs.',
  });
});

// A test that only the program's own code can answer (it compares a string or assigns) has no
// value in the trace: its words say so and why, and let where control goes tell what it found;
// an assignment in it is told as any change is. One that calls the program's own function steps
// into the call, and back.
test('the words of a test that the trace does not answer say why, and where control went', () => {
  assertWordsOf('stepping/tests-that-call-or-assign', {
    3: 'At line 16, with word at "abc", x at 3: `if (isEven(x)) {` calls `isEven`: line 9, `return n % 2 == 0;`, runs next, in that call.',
    4: 'At line 9 in `isEven`, with n at 3: the call to `isEven` returns false to `main`: line 19, `if (word == "abc") {`, runs next.',
    5: 'At line 19, with word at "abc", x at 3: `word == "abc"` is not answered ahead of the program: line 20, `std::cout << "abc\\n";`, runs next, as the test decided.',
    7: 'At line 22, with word at "abc", x at 3: `!(x = 0)` assigns as it tests, so it is not answered ahead of the program: x goes from 3 to 0, and line 23, `std::cout << "zero\\n";`, runs next, as the test decided.',
  });
});

// A recording of the learner's program that stopped short says at its last step why: a loop
// that never ended ran into the page's limit of steps, or the program stopped at a fault, on that
// line or in a call that it made.
test('the last step of a recording that stopped short says why it stopped there', () => {
  const lines = ['int main()', '{', '    int a = 0;', '    while (true) a++;', '}'];
  const stop = (line, a) => ({ line, values: [a], output: 'value of a: 0\n' });
  const stopped = (reason, fault) => ({
    locals: [{ name: 'a', type: 'int', line: 3 }],
    stops: [stop(3, null), stop(4, '0')],
    output: 'value of a: 0\n',
    stopped: { reason, line: 4, ...(fault && { fault }) },
  });
  const overflow = (line) => ({ kind: 'overflow', words: '2147483647 + 1 is too large', line });
  assert.equal(
    describeStep(stopped('steps'), lines, 1),
    'At line 4, with a at 0: the program was stopped here: the page records at most 2 steps, ' +
      'and a loop that never ends would go on for ever. It had written 1 line.',
  );
  for (const [line, where] of [
    [4, 'here'],
    [9, 'at line 9'],
    [null, 'in the library, in a call that this line made'],
  ]) {
    assert.equal(
      describeStep(stopped('fault', overflow(line)), lines, 1),
      `At line 4, with a at 0: the program stopped ${where}: 2147483647 + 1 is too large. ` +
        'It had written 1 line.',
    );
  }
});

// The page shows those words at those steps, over the source and the trace of the program chosen,
// with the code in them as code.
for (const name of programs) {
  const shown = name === 'early-exit' ? 'the program' : name;
  test(`the page says the words of each step that matters in ${shown}`, async () => {
    const variant = name === 'early-exit' ? '' : `variant=${name}&`;
    const { context, page, errors } = await openPage({ hash: `#${variant}step=1` });
    const stops = siteTrace(name).stops.length;
    await page
      .locator('#step-count')
      .filter({ hasText: `Step 1 of ${stops}` })
      .waitFor();
    for (const [step, sentence] of Object.entries(words[name])) {
      await page.locator('#step').fill(String(step));
      await page
        .locator('#step-count')
        .filter({ hasText: `Step ${step} of ${stops}` })
        .waitFor();
      assert.equal((await shownStep(page)).words, sentence.replaceAll('`', ''), `step ${step}`);
      const code = await page.locator('#step-words code').allTextContents();
      assert.deepEqual(
        code,
        sentence.split('`').filter((piece, index) => index % 2),
        `step ${step}`,
      );
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// A step whose trace cannot be had (no network, and the site not kept) says so, not nothing.
test('a step that cannot be loaded says why', async () => {
  const { context, page } = await openPage({}, (page) =>
    page.route('**/traces/**', (route) => route.abort()),
  );
  await ended(page);
  await page.getByRole('button', { name: 'Next step' }).click();
  await page
    .locator('#status')
    .filter({ hasText: /^The step could not be loaded: / })
    .waitFor();
  await context.close();
});

// "Run it again" in the middle of the steps runs the program to its end: the panel then tells
// of that run, with no line marked, and nothing of the step shown before it is left.
test('a run ends the stepping, and every part of the panel then tells of the run', async () => {
  const { context, page, errors } = await openPage({ hash: '#step=12' });
  const steps = recordedTrace().stops.length;
  await page
    .locator('#step-count')
    .filter({ hasText: `Step 12 of ${steps}` })
    .waitFor();
  await page.getByRole('button', { name: 'Run it again' }).click();
  await ended(page);
  const { line, ran, ...panel } = await shownStep(page);
  assert.ok(Number.isNaN(line) && ran === 0, `line ${line} is still marked, or ${ran}`);
  assert.deepEqual(panel, {
    a: 'shown only while stepping',
    output: recordedTrace().output,
    count: `Not stepping: ${steps} steps`,
    words: 'It runs to its end, as in a console; press “Next” to step through it a line at a time.',
  });
  assert.deepEqual(errors, []);
  await context.close();
});

// The table of passes fills in as the steps reach each pass and each of its cells, so that it
// never tells what is still to come; the last step, or a run, shows it whole.
const allPasses = [
  '1 | 10 | 11 | false | true: run again',
  '2 | 11 | 12 | false | true: run again',
  '3 | 12 | 13 | false | true: run again',
  '4 | 13 | 14 | false | true: run again',
  '5 | 14 | 15 | false | true: run again',
  '6 | 15 | 16 | true: break | never asked',
];
const passesShown = (page) =>
  page.locator('#trace-table').evaluate((table) => ({
    rows: [...table.querySelectorAll('tbody tr')].map((tr) =>
      [...tr.cells].map((cell) => cell.textContent).join(' | '),
    ),
    marked: [...table.querySelectorAll('tr[aria-current="true"]')].map(
      (tr) => tr.cells[0].textContent,
    ),
    note: table.querySelector('p')?.textContent ?? null,
  }));

test('the table of passes fills in pass by pass, and shows them all after the last step or a run', async () => {
  const { context, page } = await openPage({ hash: '#step=1' });
  const steps = recordedTrace().stops.length;
  await page
    .locator('#step-count')
    .filter({ hasText: `Step 1 of ${steps}` })
    .waitFor();
  assert.deepEqual(await passesShown(page), {
    rows: [],
    marked: [],
    note: 'No pass yet: a pass begins when the loop writes its line.',
  });
  for (const [step, rows, marked] of [
    // Pass 3 has begun: its line is about to be written, with a at 12, and nothing else is known.
    [11, [...allPasses.slice(0, 2), '3 | 12 |  |  | '], ['3']],
    // a++ has run, and the early exit has been asked.
    [14, [...allPasses.slice(0, 2), '3 | 12 | 13 | false | '], ['3']],
    // Once the loop has been left, no pass is going on.
    [steps, allPasses, []],
  ]) {
    await page.evaluate((step) => (location.hash = `#step=${step}`), step);
    await page
      .locator('#step-count')
      .filter({ hasText: `Step ${step} of ${steps}` })
      .waitFor();
    assert.deepEqual(await passesShown(page), { rows, marked, note: null }, `step ${step}`);
  }
  await page.getByRole('button', { name: 'Run it again' }).click();
  await ended(page);
  await page.locator('#trace-table tbody tr').nth(5).waitFor();
  assert.deepEqual(await passesShown(page), { rows: allPasses, marked: [], note: null });
  await context.close();
});

test('a variant whose loop never runs says so only at its last step', async () => {
  const { context, page } = await openPage({ hash: '#variant=pre-tested-loop&step=1' });
  await page.locator('#step-count').filter({ hasText: 'Step 1 of 4' }).waitFor();
  assert.equal(
    (await passesShown(page)).note,
    'No pass yet: a pass begins when the loop writes its line.',
  );
  await page.getByRole('button', { name: 'Last step' }).click();
  await page.locator('#step-count').filter({ hasText: 'Step 4 of 4' }).waitFor();
  assert.equal(
    (await passesShown(page)).note,
    'No pass: the body of the loop never runs, so no line is written.',
  );
  await context.close();
});

// The steps at which each pass begins: the step that writes its line; and the first step once
// the loop has been left. A pass runs on to the step before the next one begins, and the last
// pass until the loop is left.
const passStarts = {
  '': { starts: [3, 7, 11, 15, 19, 23], left: 27 },
  // From a at 16 each pass stops at `continue;` too.
  'continue-instead-of-break': { starts: [3, 7, 11, 15, 19, 23, 28, 33, 38, 43], left: 48 },
};

for (const [name, { starts, left }] of Object.entries(passStarts)) {
  test(`at each step of ${name || 'the program'}, the pass it is in is the one row marked`, async () => {
    const { context, page } = await openPage({ hash: name ? `#variant=${name}` : '' });
    await page
      .locator('#status')
      .filter({ hasText: name ? /^$/ : 'exit status' })
      .waitFor();
    const { stops } = recordedTrace(name);
    const next = page.getByRole('button', { name: 'Next step' });
    const differences = [];
    for (let step = 1; step <= stops.length; step++) {
      await next.click();
      await page
        .locator('#step-count')
        .filter({ hasText: `Step ${step} of ${stops.length}` })
        .waitFor();
      // Before the first line is written, and once the loop has been left, the trace is in no
      // pass, and no row is marked.
      const pass = step < left ? starts.filter((start) => start <= step).length : 0;
      const expected = pass ? [`${pass}: true, current-pass`] : [];
      const marked = await page
        .locator('#trace-table tr')
        .evaluateAll((rows) =>
          rows
            .filter((row) => row.matches('[aria-current], .current-pass'))
            .map(
              (row) =>
                `${row.cells[0].textContent}: ${row.getAttribute('aria-current')}, ${row.className}`,
            ),
        );
      if (JSON.stringify(marked) !== JSON.stringify(expected)) {
        differences.push({ step, expected, marked });
      }
    }
    assert.deepEqual(differences, []);
    await context.close();
  });
}

// The site's traces are the recorder's, one for the program and one for each variant, as gdb's are
// committed; recorder-matches-the-debugger compares the two stop by stop. Each ends as gdb's ends.
test('the site holds a trace of each program that ends as gdb saw it end', () => {
  const shipped = readdirSync(join(siteDir, 'traces')).sort();
  const recorded = readdirSync(join(sourceDir, 'web', 'traces')).filter((name) =>
    name.endsWith('.json'),
  );
  assert.deepEqual(shipped, recorded.sort());
  for (const name of shipped) {
    const site = JSON.parse(readFileSync(join(siteDir, 'traces', name), 'utf8'));
    const gdb = JSON.parse(readFileSync(join(sourceDir, 'web', 'traces', name), 'utf8'));
    const ending = ({ locals, output, exitStatus }) => ({ locals, output, exitStatus });
    assert.deepEqual(ending(site), ending(gdb), name);
  }
});
