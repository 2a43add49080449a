// The page's editor and its compiler, in a real browser as a learner would use them: the program
// edited and compiled in the tab with Clang, run there, and stopped when it will not end; the edit
// kept, put back and shared; the compiler kept for a visit without a network.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import {
  ended as lessonReady,
  newBrowserContext,
  siteDir,
  siteUrl,
  sourceDir as projectDir,
} from './open-page.mjs';
import { serveSite } from './serve-site.mjs';
import { headerSourceOf, preambleName } from '../web/workers/compile-options.js';

const expectedLines = readFileSync(join(projectDir, 'tests', 'expected-output.txt'), 'utf8');
const mainSource = readFileSync(join(projectDir, 'src', 'main.cpp'), 'utf8');
const screenshot = process.env.SCREENSHOT;

let axeSource;
try {
  axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
} catch {
  if (process.env.CI) throw new Error('axe-core is not installed, and CI must install it');
}

// Every request of every context, checked once all the tests have run.
const requests = [];
after(() => {
  const origin = new URL(siteUrl()).origin;
  for (const url of requests) {
    assert.equal(new URL(url).origin, origin, `a request left the page's origin: ${url}`);
  }
});

// A fresh browser context, its requests noted, and its console errors and breaches of the
// page's Content-Security-Policy collected in `problems`.
async function newContext(options = {}) {
  const context = await newBrowserContext(options);
  const problems = [];
  context.on('request', (request) => requests.push(request.url()));
  context.on('page', (page) => {
    page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
    page.on('pageerror', (error) => problems.push(String(error)));
  });
  await context.addInitScript(() =>
    document.addEventListener('securitypolicyviolation', (event) =>
      console.error(`CSP: ${event.violatedDirective} refused ${event.blockedURI}`),
    ),
  );
  return { context, problems };
}

async function openEditor(context, url = siteUrl()) {
  const page = await context.newPage();
  await page.goto(url);
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content').waitFor();
  return page;
}

const editorText = (page) =>
  page.locator('.cm-line').evaluateAll((lines) => lines.map((line) => line.textContent).join('\n'));

// Puts `source` in the editor as a paste would.
async function setCode(page, source) {
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(source);
  assert.equal(await editorText(page), source);
}

const statusLine = (page) => page.locator('#status').textContent();
const output = (page) => page.locator('#output').textContent();
const ended = /^The (program|compile) (ended|failed|was stopped|stopped)/;

// Compiles and runs what the editor holds, and resolves to how it ended.
async function compileAndRun(page, timeout = 60_000) {
  await page.getByRole('button', { name: 'Compile and run' }).click();
  await page.waitForFunction(
    (pattern) => new RegExp(pattern).test(document.getElementById('status').textContent),
    ended.source,
    { timeout },
  );
  return { status: await statusLine(page), output: await output(page) };
}

const lineOf = (source, text) => source.split('\n').findIndex((line) => line.includes(text)) + 1;
const markedLines = (page, mark) =>
  page
    .locator('.cm-line')
    .evaluateAll(
      (lines, selector) =>
        lines.flatMap((line, i) => (line.querySelector(selector) ? [i + 1] : [])),
      `.cm-lintRange-${mark}`,
    );

const withBody = (body) => mainSource.replace(/int main\(\)\n\{\n[^]*\n\}\n$/, body);
const replaced = (from, to) => {
  assert.ok(mainSource.includes(from), `src/main.cpp no longer holds ${from}`);
  return mainSource.replace(from, to);
};

// src/main.cpp as a variant's patch changes it, patched by git as the native test patches it.
function patchedSource(patch) {
  const work = mkdtempSync(join(tmpdir(), 'variant-'));
  try {
    mkdirSync(join(work, 'src'));
    writeFileSync(join(work, 'src', 'main.cpp'), mainSource);
    execFileSync('git', ['apply', join(projectDir, 'variants', patch)], { cwd: work });
    return readFileSync(join(work, 'src', 'main.cpp'), 'utf8');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// Resolves once the page has marked NAME (performance.mark), as the compiler's side of the page
// does once the compiler has been compiled and run once ('compiler: warm') and once its files
// are kept for the next visit ('compiler: kept').
const marked = (page, name, timeout = 60_000) =>
  page.waitForFunction((name) => performance.getEntriesByName(name).length > 0, name, { timeout });

describe('compiled in the tab', () => {
  let context;
  let problems;
  let page;
  // What the compiler's progress bar said, from the page's start.
  const progress = [];
  before(async () => {
    ({ context, problems } = await newContext({ viewport: { width: 1500, height: 1100 } }));
    await context.exposeFunction('noteProgress', (text) => progress.push(text));
    await context.addInitScript(() =>
      document.addEventListener('DOMContentLoaded', () => {
        const label = document.querySelector('#compiler-progress span');
        new MutationObserver(() => window.noteProgress(label.textContent)).observe(label, {
          childList: true,
        });
      }),
    );
    page = await openEditor(context);
  });
  after(() => context.close());

  test('the compiler is fetched and made ready as the editor opens, with its progress', async () => {
    const statusBefore = await statusLine(page);
    await marked(page, 'compiler: warm');
    assert.equal(await statusLine(page), statusBefore, 'the page said something of the warm-up');
    const total = /^Fetching the compiler: (\d+\.\d) of (\d+\.\d) MB \(100%\)$/.exec(
      progress.at(-1),
    );
    assert.ok(total && total[1] === total[2] && Number(total[2]) > 100, progress.at(-1));
    assert.ok(
      progress.some((text) => / \(([1-9]|[1-9]\d)%\)$/.test(text)),
      progress.join('\n'),
    );
  });

  test('the unchanged program writes its six lines, ends with 0 and sets the title', async () => {
    assert.equal(await editorText(page), mainSource);
    await page.evaluate(() => (document.title = 'not yet set'));
    await page.getByRole('button', { name: 'Compile and run' }).click();
    // The compiler is ready: the compile does not wait for it.
    assert.equal(await statusLine(page), 'Compiling…');
    await page.locator('#status').filter({ hasText: ended }).waitFor({ timeout: 60_000 });
    assert.equal(await statusLine(page), 'The program ended with exit status 0.');
    assert.equal(await output(page), expectedLines);
    assert.equal(await page.title(), 'earlyexit.test');
    assert.deepEqual(problems, []);
  });

  test('each variant prints what its .txt says, as the native builds do', async () => {
    for (const patch of readdirSync(join(projectDir, 'variants')).filter((name) =>
      name.endsWith('.patch'),
    )) {
      const expected = readFileSync(join(projectDir, 'variants', patch.replace(/patch$/, 'txt')));
      await setCode(page, patchedSource(patch));
      const result = await compileAndRun(page);
      assert.equal(result.output, expected.toString('utf8'), patch);
      assert.equal(result.status, 'The program ended with exit status 0.', patch);
    }
  });

  test("a missing ';' shows Clang's error on line 25, marks that line and claims no run", async () => {
    await setCode(page, mainSource);
    await compileAndRun(page);
    await setCode(page, replaced('        a++;\n', '        a++\n'));
    const result = await compileAndRun(page);
    assert.match(result.status, /^The compile failed/);
    assert.equal(result.output, expectedLines, 'the earlier run was kept, apart');
    await page.getByText('the output shown is an earlier run').waitFor();
    const messages = await page.locator('#diagnostics').textContent();
    assert.match(messages, /^src\/main\.cpp:25:12: error: expected ';' after expression$/m);
    const marked = await page
      .locator('.cm-line')
      .evaluateAll((lines) =>
        lines.flatMap((line, i) => (line.querySelector('.cm-lintRange-error') ? [i + 1] : [])),
      );
    assert.deepEqual(marked, [25]);
    // The picture in BUILDING.md: the editor with the line marked, and Clang's message below it.
    if (screenshot) await page.locator('.program').screenshot({ path: screenshot });

    await setCode(page, mainSource);
    assert.equal((await compileAndRun(page)).status, 'The program ended with exit status 0.');
    assert.equal(await page.locator('.cm-lintRange-error').count(), 0);
    assert.equal(await page.getByText('the output shown is an earlier run').isVisible(), false);
  });

  test("Clang's warnings are shown and marked, and standard error stands apart", async () => {
    // One warning of each of the project's warning options: an unused parameter is -Wextra's,
    // an unused variable -Wall's. The program still compiles and runs.
    const source = withBody(
      'int twice(int n, int unused)\n{\n    return 2 * n;\n}\n\nint main()\n{\n' +
        '    int never_read = 1;\n    cerr << "to standard error" << endl;\n' +
        '    cout << twice(3, 0) << endl;\n    return 0;\n}\n',
    );
    const parameterLine = lineOf(source, 'int unused');
    const variableLine = lineOf(source, 'never_read');
    await setCode(page, source);
    const result = await compileAndRun(page);
    assert.equal(result.status, 'The program ended with exit status 0.');
    const messages = await page.locator('#diagnostics').textContent();
    assert.match(
      messages,
      new RegExp(
        `^src/main\\.cpp:${parameterLine}:22: warning: unused parameter 'unused' \\[-Wunused-parameter\\]$`,
        'm',
      ),
    );
    assert.match(
      messages,
      new RegExp(
        `^src/main\\.cpp:${variableLine}:9: warning: unused variable 'never_read' \\[-Wunused-variable\\]$`,
        'm',
      ),
    );
    assert.deepEqual(await markedLines(page, 'warning'), [parameterLine, variableLine]);
    assert.deepEqual(await markedLines(page, 'error'), []);
    // Both streams in the console box, in the order written, standard error in a span of its own.
    assert.equal(result.output, 'to standard error\n6\n');
    assert.deepEqual(
      await page.locator('#output .stderr').evaluateAll((spans) => spans.map((s) => s.textContent)),
      ['to standard error\n'],
    );
  });

  // What the page hands a program and keeps of it: the time of day, from the clock the page
  // itself reads, in the units a program's C library asks for; and what it wrote to standard
  // error just before it crashed.
  test('a program reads the time of day, and its last words before a crash stay', async () => {
    const source = withBody(
      'int main()\n{\n    cout << time(nullptr) << endl;\n    cerr << "first" << endl;\n' +
        '    cerr << "second" << endl;\n    abort();\n}\n',
    ).replace('#include <iostream>', '#include <cstdlib>\n#include <ctime>\n#include <iostream>');
    await setCode(page, source);
    const before = Date.now() / 1000;
    const result = await compileAndRun(page);
    const after = Date.now() / 1000;
    assert.equal(
      result.status,
      `The program stopped at line ${lineOf(source, 'abort();')}: it called abort().`,
    );
    const [seconds, ...rest] = result.output.split('\n');
    assert.ok(
      Number(seconds) >= Math.floor(before) && Number(seconds) <= Math.ceil(after),
      `the program read the time ${seconds}, between ${before} and ${after}`,
    );
    assert.deepEqual(rest, ['first', 'second', '']);
    assert.deepEqual(
      await page.locator('#output .stderr').evaluateAll((spans) => spans.map((s) => s.textContent)),
      ['first\nsecond\n'],
    );
  });

  test('how a program ended is said with its real status, fault or input', async () => {
    const division = withBody(
      'int main()\n{\n    volatile int ten = 10, zero = 0;\n    return ten / zero;\n}\n',
    );
    const farRead = withBody(
      'int main()\n{\n    volatile int *far = (int *)0xfffffff0;\n    return *far;\n}\n',
    );
    const recursion = withBody(
      'int deeper(int n)\n{\n    volatile char room[256];\n    room[0] = 1;\n' +
        '    room[1] = static_cast<char>(deeper(n + 1));\n    return room[0] + room[1];\n}\n\n' +
        'int main()\n{\n    cout << "before" << endl;\n    return deeper(0);\n}\n',
    );
    const aborts = withBody('int main()\n{\n    abort();\n}\n');
    const at = (source, text) => `The program stopped at line ${lineOf(source, text)}`;
    const cases = [
      ['return 3', replaced('return 0;', 'return 3;'), 'The program ended with exit status 3.'],
      [
        'an integer division by zero',
        division,
        `${at(division, 'ten / zero')}: it divided an integer by zero.`,
      ],
      [
        'memory out of bounds',
        farRead,
        `${at(farRead, 'return *far')}: it used memory outside what it has, through a pointer ` +
          'or an index.',
      ],
      [
        // The stack lies below the program's data: calls that go too deep stop at its bottom,
        // before they write over anything, and are named for what they are, at the call that
        // went one too deep.
        'an endless recursion',
        recursion,
        `${at(recursion, 'deeper(n + 1)')}: its calls went too deep, as an endless recursion does.`,
        'before\n',
      ],
      ['abort()', aborts, `${at(aborts, 'abort();')}: it called abort().`],
      [
        'a read of standard input',
        withBody(
          'int main()\n{\n    int n = 7;\n    cin >> n;\n    return cin.eof() ? n : 1;\n}\n',
        ),
        'The program ended with exit status 7. It read standard input, and the page gives it ' +
          'none: it found the end at once.',
      ],
      [
        // A console hands a program its name as its one argument.
        'its arguments, as a console gives them',
        withBody(
          'int main(int argc, char **argv)\n{\n    return argc == 1 && ' +
            'string(argv[0]) == "early-exit" ? 6 : 7;\n}\n',
        ),
        'The program ended with exit status 6.',
      ],
      [
        'the title call reports that it set the title',
        withBody(
          'int main()\n{\n    return SetConsoleTitleA("set by the program") != 0 ? 4 : 5;\n}\n',
        ),
        'The program ended with exit status 4.',
      ],
      [
        'the title call reports that it had no title to set',
        withBody('int main()\n{\n    return SetConsoleTitleA(nullptr) != 0 ? 4 : 5;\n}\n'),
        'The program ended with exit status 5.',
      ],
    ];
    // Where a case gives what the program wrote, that and nothing else. The line where a program
    // stopped at a fault is marked in the editor, as an error is.
    for (const [what, source, status, written] of cases) {
      await setCode(page, source);
      const result = await compileAndRun(page);
      assert.equal(result.status, status, what);
      if (written !== undefined) assert.equal(result.output, written, what);
      const faultLine = /^The program stopped at line (\d+)/.exec(status)?.[1];
      assert.deepEqual(
        await markedLines(page, 'error'),
        faultLine ? [Number(faultLine)] : [],
        what,
      );
    }
    assert.equal(await page.title(), 'set by the program');
  });

  test('a program that will not end is stopped, and the page stays responsive', async () => {
    // What each stop leaves in the console box: what the program wrote up to that point.
    const cases = [
      [
        'endless lines',
        withBody('int main()\n{\n    int a = 0;\n    while (true) cout << a << endl;\n}\n'),
        /^The program was stopped by (the output limit of 10,000 lines|the time limit of 5 s)\.$/,
        (kept, status) =>
          status.includes('10,000') ? kept === '0\n'.repeat(10_000) : /^(0\n)+$/.test(kept),
      ],
      [
        'endless text with no line end',
        withBody('int main()\n{\n    while (true) cout << "0123456789abcdef";\n}\n'),
        /^The program was stopped by the output limit of 1 MiB\.$/,
        (kept) => kept === '0123456789abcdef'.repeat(65_536),
      ],
      [
        // Standard output is a console, so each whole line reaches the page once it is written,
        // as it reaches a terminal, and is kept when the program is stopped.
        'two lines, then a loop with no output',
        withBody(
          'int main()\n{\n    cout << "one\\n";\n    cout << "two\\n";\n    for (;;) {\n    }\n}\n',
        ),
        /^The program was stopped by the time limit of 5 s\.$/,
        (kept) => kept === 'one\ntwo\n',
      ],
      [
        'a loop with no output',
        withBody('int main()\n{\n    for (;;) {\n    }\n}\n'),
        /^The program was stopped by the time limit of 5 s\.$/,
        (kept) => kept === '',
      ],
    ];
    for (const [what, source, status, keptAll] of cases) {
      await setCode(page, source);
      const started = Date.now();
      const compiled = page.waitForFunction(
        () => document.getElementById('status').textContent === 'Running…',
      );
      const finished = compileAndRun(page);
      await compiled;
      // While it runs, the page still answers at once: it draws its next frame, and a button
      // does its job.
      await page.evaluate(() => (document.getElementById('share-link').textContent = ''));
      const answered = Date.now();
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            requestAnimationFrame(resolve);
          }),
      );
      await page.getByRole('button', { name: 'Share' }).click();
      await page.locator('#share-link').filter({ hasText: '#code=' }).waitFor({ timeout: 1000 });
      assert.ok(
        Date.now() - answered < 1000,
        `${what}: the page took ${Date.now() - answered} ms to answer`,
      );
      const result = await finished;
      assert.match(result.status, status, what);
      assert.ok(Date.now() - started < 15_000, `${what}: took ${Date.now() - started} ms`);
      assert.ok(
        keptAll(result.output, result.status),
        `${what}: kept ${result.output.length} characters`,
      );
      // However much it wrote, the console box keeps its own height, as a console window does,
      // and shows the newest line.
      const box = await page.locator('#output').evaluate(
        (output) =>
          new Promise((resolve) => {
            requestAnimationFrame(() =>
              resolve({
                height: output.getBoundingClientRect().height,
                belowView: output.scrollHeight - output.scrollTop - output.clientHeight,
              }),
            );
          }),
      );
      assert.ok(box.height < 400, `${what}: the console box is ${box.height} px high`);
      assert.ok(box.belowView < 1, `${what}: the newest line is ${box.belowView} px below view`);
    }
  });

  test('Stop, or a second compile, stops the program and keeps what it wrote', async () => {
    await setCode(
      page,
      withBody(
        'int main()\n{\n    for (int a = 0;; a++) {\n        ' +
          'cout << a << endl;\n        for (volatile int i = 0; i < 1000000; i++) {\n        }\n' +
          '    }\n}\n',
      ),
    );
    await page.getByRole('button', { name: 'Compile and run' }).click();
    await page
      .locator('#output')
      .filter({ hasText: /^0\n1\n2\n/ })
      .waitFor({ timeout: 60_000 });
    await page.getByRole('button', { name: 'Stop' }).click();
    assert.equal(await statusLine(page), 'The program was stopped by the Stop button.');
    const kept = await output(page);
    assert.match(kept, /^(\d+\n)+$/);
    await page.waitForTimeout(300);
    assert.equal(await output(page), kept, 'the program goes on writing');

    await page.getByRole('button', { name: 'Compile and run' }).click();
    await page
      .locator('#output')
      .filter({ hasText: /^0\n1\n2\n/ })
      .waitFor({ timeout: 60_000 });
    await setCode(page, mainSource);
    const result = await compileAndRun(page);
    assert.equal(result.status, 'The program ended with exit status 0.');
    assert.equal(result.output, expectedLines);
  });

  test(
    'axe-core finds no violations with the editor open, at any width',
    { skip: !axeSource },
    async () => {
      await page.evaluate(axeSource);
      for (const width of [1280, 390, 320]) {
        await page.setViewportSize({ width, height: 800 });
        const { violations } = await page.evaluate(() => window.axe.run());
        assert.deepEqual(
          violations.map(({ id, nodes }) => `${id}: ${nodes.map((n) => n.target).join(', ')}`),
          [],
          `at ${width} px`,
        );
      }
      await page.setViewportSize({ width: 1280, height: 800 });
    },
  );

  // The editor shows where the keyboard is as plainly as every other control of the page does.
  test('the editor, focused, has a solid focus ring', async () => {
    await page.locator('.cm-content').focus();
    // CodeMirror marks itself focused once it has seen the focus arrive.
    await page.locator('.cm-editor.cm-focused').waitFor();
    const ring = await page
      .locator('.cm-editor')
      .evaluate((editor) => [
        getComputedStyle(editor).outlineStyle,
        getComputedStyle(editor).outlineWidth,
      ]);
    assert.deepEqual(ring, ['solid', '2px']);
  });
});

// Where the compiler's files cannot be fetched, a compile says so, in place of pointing to
// Clang's messages that there are none of.
test('a compiler that cannot be fetched is named as the reason a compile failed', async () => {
  const { context } = await newContext({ serviceWorkers: 'block' });
  await context.route('**/compiler/*.{wasm,tar}', (route) =>
    route.fulfill({ status: 404, body: '' }),
  );
  const page = await openEditor(context);
  await page.getByRole('button', { name: 'Compile and run' }).click();
  await page.locator('#status').filter({ hasText: ended }).waitFor({ timeout: 60_000 });
  const said = await statusLine(page);
  assert.match(said, /^The compile failed: .*compiler/, said);
  assert.doesNotMatch(said, /Clang's messages/);
  assert.equal(await page.locator('#diagnostics').textContent(), '');
  await context.close();
});

// A paste, as a learner makes one from the clipboard, lands in the editor and breaks none of
// the page's Content-Security-Policy.
test("a paste from the clipboard lands in the editor, within the page's policy", async () => {
  const { context, problems } = await newContext({
    permissions: ['clipboard-read', 'clipboard-write'],
  });
  const page = await openEditor(context);
  await page.locator('.cm-content:focus').waitFor();
  const pasted = '// pasted\nint pasted = 1;\n';
  await page.evaluate((text) => navigator.clipboard.writeText(text), pasted);
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Control+V');
  await page.locator('.cm-line', { hasText: 'int pasted = 1;' }).waitFor();
  assert.equal(await editorText(page), mainSource + pasted);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the keyboard alone opens the editor, edits, compiles and runs', async () => {
  const { context, problems } = await newContext();
  const page = await context.newPage();
  await page.goto(siteUrl());
  // Tab from the page's start, once its controls answer.
  await lessonReady(page);
  for (let presses = 0; presses < 20; presses++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement.id === 'edit')) break;
  }
  // Until then, the page has fetched neither the editor nor the compiler.
  const loaded = await page.evaluate(() =>
    performance.getEntriesByType('resource').map((entry) => entry.name),
  );
  assert.deepEqual(
    loaded.filter((url) => /\/(editor\.js|compile-worker\.js|compiler\/)/.test(url)),
    [],
  );
  await page.keyboard.press('Enter');
  await page.locator('.cm-content:focus').waitFor();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('// edited');
  // Ctrl+Enter compiles, and inserts nothing: the page's status said that the first run had
  // ended before it, so the compile must be seen to start.
  await page.keyboard.press('Control+Enter');
  // The compiler, fetched as the editor opened, is not ready yet: the compile waits for it, and
  // says so.
  assert.match(await statusLine(page), /^Compiling… The compiler is still getting ready/);
  await page.locator('#status').filter({ hasText: 'Compiling…' }).waitFor({ timeout: 10_000 });
  assert.equal(
    await page.evaluate(() => localStorage.getItem('early-exit: the edited program')),
    `${mainSource}// edited`,
  );
  await page.locator('#status').filter({ hasText: ended }).waitFor({ timeout: 60_000 });
  assert.equal(await statusLine(page), 'The program ended with exit status 0.');
  assert.equal(await output(page), expectedLines);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Compile and run');
  assert.deepEqual(problems, []);
  await context.close();
});

// A program that begins with includes other than the lesson's is compiled without a preamble the
// first time; the tab then makes one from its includes, which its later compiles use, and keeps
// it for the next visit, whose first compile uses it; a program to step through gets one of its
// own the same way. Each compile that a preamble stood in for is marked ('compile: with
// preamble'), and writes what the program writes.
test('other includes get a preamble of their own, made once and kept for the next visit', async () => {
  const { context } = await newContext();
  let page = await openEditor(context);
  const source =
    '#include <iostream>\n#include <string>\nusing namespace std;\n\nint main()\n{\n' +
    '    string word = "made";\n    cout << word << endl;\n    return 0;\n}\n';
  const withPreamble = () =>
    page.evaluate(() => performance.getEntriesByName('compile: with preamble').length);
  const count = page.locator('#step-count');
  const stepThrough = async () => {
    await page.getByRole('button', { name: 'Step through it' }).click();
    await count.filter({ hasText: /^Step 1 of \d+$/ }).waitFor({ timeout: 90_000 });
  };
  // The original, stepped through, with the preamble that the site has for that.
  await stepThrough();
  assert.equal(await withPreamble(), 1);
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await setCode(page, source);
  for (const used of [1, 2, 3]) {
    const result = await compileAndRun(page);
    assert.deepEqual(result, { status: 'The program ended with exit status 0.', output: 'made\n' });
    assert.equal(await withPreamble(), used);
  }
  for (const used of [3, 4]) {
    await stepThrough();
    assert.equal(await withPreamble(), used);
    await page.getByRole('button', { name: 'Edit this program' }).click();
  }
  await page.close();
  page = await openEditor(context);
  assert.equal(await editorText(page), source);
  await compileAndRun(page);
  assert.equal(await withPreamble(), 1);
  await context.close();
});

// Lines of includes that Clang warns of get no preamble: a compile with one would not warn again.
test('includes that Clang warns of are compiled without a preamble, and warned of each time', async () => {
  const { context } = await newContext();
  const page = await openEditor(context);
  await setCode(
    page,
    '#include <iostream>\n#define LIMIT 3\n#define LIMIT 4\n\nint main()\n{\n' +
      '    std::cout << LIMIT << std::endl;\n    return 0;\n}\n',
  );
  for (let compile = 0; compile < 3; compile++) {
    assert.deepEqual(await compileAndRun(page), {
      status: 'The program ended with exit status 0.',
      output: '4\n',
    });
    assert.match(await page.locator('#diagnostics').textContent(), /'LIMIT' macro redefined/);
    assert.deepEqual(await markedLines(page, 'warning'), [3]);
  }
  const used = await page.evaluate(
    () => performance.getEntriesByName('compile: with preamble').length,
  );
  assert.equal(used, 0);
  await context.close();
});

test('the edit is kept across a reload, put back on request and shared by link', async () => {
  const { context } = await newContext();
  let page = await openEditor(context);
  const edited = replaced('int a = 10;', 'int a = 12;');
  await setCode(page, edited);
  await page.reload();
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content').waitFor();
  assert.equal(await editorText(page), edited);

  await page.getByRole('button', { name: 'Share' }).click();
  const link = await page.locator('#share-link').getAttribute('href');
  assert.match(link, /#code=[A-Za-z0-9_-]+$/);

  // Declined, the edit stays; confirmed, the original is back.
  page.once('dialog', (dialog) => dialog.dismiss());
  await page.getByRole('button', { name: 'Back to the original' }).click();
  assert.equal(await editorText(page), edited);
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', { name: 'Back to the original' }).click();
  assert.equal(await editorText(page), mainSource);
  await page.close();

  // A reader of the link sees its code in the editor, and it is not compiled until they ask, nor
  // is the compiler fetched: on a phone's data plan it is costly. An edit of the reader's own,
  // which the link's code puts aside, is offered back.
  const { context: reader } = await newContext();
  const readersOwn = replaced('int a = 10;', 'int a = 14;');
  page = await openEditor(reader);
  await setCode(page, readersOwn);
  await page.close();
  page = await reader.newPage();
  await page.addInitScript(() => {
    const { Worker } = window;
    window.workersStarted = [];
    window.Worker = class extends Worker {
      constructor(url, options) {
        window.workersStarted.push(new URL(url, location.href).pathname.split('/').at(-1));
        super(url, options);
      }
    };
  });
  await page.goto(link);
  // The shared code opens in view, with the keyboard in it and a note of where it came from.
  await page.locator('.cm-content:focus').waitFor();
  assert.equal(await editorText(page), edited);
  assert.equal(
    (await page.locator('#from-link').textContent()).replace(/\s+/g, ' ').trim(),
    'This program came from a link, and has not been run: “Compile and run” runs it, once the ' +
      'page has fetched the compiler (about 34 MB).',
  );
  assert.ok(await page.locator('#from-link').isVisible());
  const top = await page
    .locator('#editor')
    .evaluate((editor) => editor.getBoundingClientRect().top);
  assert.ok(
    top >= 0 && top < (await page.evaluate(() => innerHeight)),
    `the editor is at ${top} px`,
  );
  // The panel beside the editor tells of the edit, which nothing has run.
  assert.equal(await output(page), '');
  assert.equal(await statusLine(page), '');
  assert.deepEqual(
    await page.evaluate(() => performance.getEntriesByName('compile and run: asked').length),
    0,
  );
  assert.ok(await page.locator('#earlier-edit').isVisible());
  await page.getByRole('button', { name: 'Your earlier edit' }).click();
  assert.equal(await editorText(page), readersOwn);
  await page.keyboard.press('Control+Z');
  assert.equal(await editorText(page), edited);
  const started = () => page.evaluate(() => window.workersStarted);
  assert.ok(!(await started()).includes('compile-worker.js'), 'the compiler was started');
  // Asked, the page fetches the compiler, compiles the code and runs it.
  assert.equal((await compileAndRun(page)).status, 'The program ended with exit status 0.');
  assert.equal(await output(page), expectedLines.replace(/^value of a: 1[01]\n/gm, ''));
  assert.ok((await started()).includes('compile-worker.js'));
  await reader.close();
  await context.close();
});

test('after one visit that compiled, the page compiles and runs offline', async () => {
  const { context } = await newContext();
  const page = await openEditor(context);
  assert.equal((await compileAndRun(page)).status, 'The program ended with exit status 0.');
  await marked(page, 'compiler: kept');
  await context.setOffline(true);
  await page.reload();
  // Kept with the page: the rest of the program's own code, which its first run did not fetch.
  const restKept = await page.evaluate(async () => {
    const kept = await caches.match(new URL('early-exit-rest.wasm', location.href).href);
    return kept ? new Uint8Array(await kept.arrayBuffer()).length : 0;
  });
  assert.ok(restKept > 0, 'the rest of the program is not kept for offline use');
  await page.getByRole('button', { name: 'Edit this program' }).click();
  await page.locator('.cm-content').waitFor();
  const result = await compileAndRun(page);
  assert.equal(result.status, 'The program ended with exit status 0.');
  assert.equal(result.output, expectedLines);
  await context.close();
});

// The compiler's files (116 MB, with the steps, the stand-in's objects and the preamble that the
// build made for it) are fetched once: on a second visit in the same browser they come from the
// cache that the page keeps them in, whether the site is served at the root or below it. The
// preamble for stepping through is fetched only once the learner steps. Counted at the server,
// since the browser's own record of requests also lists those that the service worker answered.
const steps = JSON.parse(readFileSync(join(siteDir, 'compiler', 'compile-steps.json'), 'utf8'));
const preambleToStep = await preambleName({
  compiler: steps.compiler,
  preamble: headerSourceOf(mainSource).text,
  header: readFileSync(join(projectDir, 'console_title', 'console_title.h'), 'utf8'),
  debug: true,
});
describe('a second visit compiles without fetching the compiler again', () => {
  const compilerFiles = readdirSync(join(siteDir, 'compiler'))
    .filter((name) => /\.(js|wasm|tar|json|o|pch)$/.test(name) && name !== preambleToStep)
    .sort();
  test('the site has a preamble to step through, fetched only then', () => {
    assert.ok(preambleToStep in steps.sizes, `the site has no ${preambleToStep}`);
  });
  for (const basePath of ['/', '/any/path/']) {
    test(`served at ${basePath}`, async () => {
      const server = await serveSite(siteDir, basePath);
      const context = await newBrowserContext();
      const compilerRequests = (from) =>
        server.requested
          .slice(from)
          .filter((path) => path.startsWith(`${basePath}compiler/`))
          .map((path) => path.slice(`${basePath}compiler/`.length))
          .sort();
      try {
        const first = await openEditor(context, server.url);
        assert.equal((await compileAndRun(first)).status, 'The program ended with exit status 0.');
        await marked(first, 'compiler: kept');
        assert.deepEqual(compilerRequests(0), compilerFiles, 'the first visit fetched each once');
        await first.close();

        const secondVisit = server.requested.length;
        const second = await openEditor(context, server.url);
        const result = await compileAndRun(second);
        assert.equal(result.status, 'The program ended with exit status 0.');
        assert.equal(result.output, expectedLines);
        assert.deepEqual(compilerRequests(secondVisit), [], 'fetched again on the second visit');
      } finally {
        await context.close();
        server.close();
      }
    });
  }
});
