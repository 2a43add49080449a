// The step view, driven as a learner drives it: at every stop of a trace that gdb recorded, the
// page marks the line about to run and the line just run, and shows a and the output so far as
// the trace holds them; its sentence says where control goes next, and its table of passes
// marks the pass that the step is in. The traces it shows are the ones gdb records now.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ended, openPage, recordedTrace, shownStep, siteDir, sourceDir } from './open-page.mjs';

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
      a: stop.a === null ? 'not set yet' : String(stop.a),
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
  wrong.stops[12].a += 1;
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
  [28, 'main ends. The program has written 6 lines, and it exits with status 0.'],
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

test('the table of passes is built from the trace, with the current pass marked', async () => {
  const { context, page } = await openPage({ hash: '#step=11' });
  const rows = page.locator('#trace-table tbody tr');
  await rows.first().waitFor();
  const table = await rows.evaluateAll((trs) =>
    trs.map((tr) => [...tr.cells].map((cell) => cell.textContent).join(' | ')),
  );
  assert.deepEqual(table, [
    '1 | 10 | 11 | false | true: run again',
    '2 | 11 | 12 | false | true: run again',
    '3 | 12 | 13 | false | true: run again',
    '4 | 13 | 14 | false | true: run again',
    '5 | 14 | 15 | false | true: run again',
    '6 | 15 | 16 | true: break | never asked',
  ]);
  const marked = page.locator('#trace-table tr[aria-current="true"]');
  assert.equal(await marked.count(), 1);
  assert.equal(await marked.locator('td').first().textContent(), '3');
  await context.close();
});

// A missing tool skips this case, except in CI, where every tool must be installed.
const hasTools = (...tools) =>
  tools.every((tool) => {
    try {
      execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  });

test('the site holds the traces that gdb records now', (t) => {
  const shipped = readdirSync(join(siteDir, 'traces')).sort();
  const recorded = readdirSync(join(sourceDir, 'web', 'traces')).filter((name) =>
    name.endsWith('.json'),
  );
  assert.deepEqual(shipped, recorded.sort());
  if (!hasTools('gdb', 'g++', 'git')) {
    assert.ok(!process.env.CI, 'gdb, g++ and git must be installed in CI');
    t.skip('gdb, g++ or git is not installed');
    return;
  }
  const scratch = mkdtempSync(join(tmpdir(), 'traces-'));
  try {
    execFileSync(join(sourceDir, 'web', 'traces', 'record-traces'), [scratch], { stdio: 'pipe' });
    for (const name of shipped) {
      const site = readFileSync(join(siteDir, 'traces', name), 'utf8');
      const now = readFileSync(join(scratch, name), 'utf8');
      assert.equal(site, now, `${name} is not what gdb records now: run web/traces/record-traces`);
    }
  } finally {
    rmSync(scratch, { recursive: true });
  }
});
