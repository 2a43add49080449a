// The web build's page, opened in a real browser as a person would open it: it runs the program,
// shows its six lines and its exit status, takes its title and shows its source; it runs again
// from the same button, which keeps focus, and only once at a time; nothing on it moves as it
// loads; with scripts off it shows only what the noscript text says; and at a phone's width and
// a laptop's, nothing scrolls sideways and the line about to run is in view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { ended, openPage, output, shownStep, siteUrl, sourceDir } from './open-page.mjs';

const expectedLines = readFileSync(join(sourceDir, 'tests', 'expected-output.txt'), 'utf8');
const mainSource = readFileSync(join(sourceDir, 'src', 'main.cpp'), 'utf8');
const screenshot = process.env.SCREENSHOT;
// Another picture, beside the first.
const picture = (name) => screenshot && join(dirname(screenshot), name);
const status = (page) => page.locator('#status');
const isTheRest = (url) => new URL(url).pathname.endsWith('/early-exit-rest.wasm');

test('the page runs the program: six lines, exit status 0, the title and the source', async () => {
  const { context, page, errors, requests } = await openPage();
  await ended(page);
  assert.equal(await page.title(), 'earlyexit.test');
  assert.equal(await output(page), expectedLines);
  assert.equal(await status(page).textContent(), 'The program ended with exit status 0.');
  // The part of the program in the page is all that its run reaches.
  assert.deepEqual(requests.filter(isTheRest), []);
  assert.equal(await page.locator('#source').textContent(), mainSource);
  // The lesson numbers the lines once it has started, after the first frame.
  const lines = page.locator('#source [data-line]');
  await lines.last().waitFor();
  assert.equal(await page.locator('#source').textContent(), mainSource);
  assert.equal(await lines.count(), mainSource.split('\n').length - 1);
  assert.equal(await lines.nth(16).getAttribute('data-line'), '17');
  const description = await page.locator('meta[name="description"]').getAttribute('content');
  assert.ok(description.length > 50, 'the page describes itself to a search engine');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Enter on "Run it again" runs it afresh and keeps focus there, and again', async () => {
  const { context, page, errors, requests } = await openPage();
  await ended(page);
  const again = page.getByRole('button', { name: 'Run it again' });
  await again.focus();
  for (let run = 0; run < 2; run++) {
    await page.keyboard.press('Enter');
    await status(page).filter({ hasText: 'Running' }).or(status(page)).first().waitFor();
    await ended(page);
    assert.equal(await output(page), expectedLines);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'run-again');
  }
  // A later run has the whole program, and the rest of it is fetched and compiled once.
  assert.equal(requests.filter(isTheRest).length, 1);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a second start while the program runs is ignored', async () => {
  const { context, page } = await openPage();
  await ended(page);
  await page.evaluate(() => {
    const again = document.getElementById('run-again');
    again.click();
    again.click();
  });
  await ended(page);
  await page.waitForTimeout(200);
  assert.equal(await output(page), expectedLines);
  await context.close();
});

// The lesson's controls come into room kept for them, at a phone's width and a laptop's alike.
for (const [width, height] of [
  [390, 844],
  [1280, 800],
]) {
  test(`nothing on the page moves as it loads and runs the program, at ${width}×${height}`, async () => {
    const { context, page } = await openPage({ viewport: { width, height } }, (page) =>
      page.addInitScript(() => {
        window.layoutShift = 0;
        const add = (entries) => {
          for (const entry of entries) window.layoutShift += entry.value;
        };
        const observer = new PerformanceObserver((list) => add(list.getEntries()));
        observer.observe({ type: 'layout-shift', buffered: true });
        // Every shift drawn so far, whether or not the observer has been told of it yet.
        window.shiftsDrawn = () => {
          add(observer.takeRecords());
          return window.layoutShift;
        };
      }),
    );
    // Once the lesson's controls are all in place, and two frames later, by when any shift
    // that placing them made has been drawn.
    await ended(page);
    const shift = await page.evaluate(
      () =>
        new Promise((settled) => {
          requestAnimationFrame(() => requestAnimationFrame(() => settled(window.shiftsDrawn())));
        }),
    );
    assert.equal(shift, 0);
    await context.close();
  });
}

// The page as a host would send it, with its start-up script's part of the program swapped for
// the part that holds none of what a run reaches, and the rest of that program in place of the
// rest; the policy that would refuse the changed script is bypassed.
const partOfNoRun = join(process.env.PROGRAM_PARTS, 'part-of-no-run');
const asBase64 = (file) => readFileSync(file).toString('base64');
const withPartOfNoRun = (page) =>
  Promise.all([
    page.route(siteUrl(), async (route) => {
      const response = await route.fetch();
      const part = asBase64(join(process.env.PROGRAM_PARTS, 'early-exit-part.wasm'));
      const body = (await response.text()).replace(part, () =>
        asBase64(join(partOfNoRun, 'early-exit-part.wasm')),
      );
      await route.fulfill({ response, body });
    }),
    page.route('**/early-exit-rest.wasm', (route) =>
      route.fulfill({ path: join(partOfNoRun, 'early-exit-rest.wasm') }),
    ),
  ]);

test('a first run that goes beyond the part in the page runs again once the rest is here', async () => {
  const { context, page, errors, requests } = await openPage({ bypassCSP: true }, withPartOfNoRun);
  await ended(page);
  assert.equal(await output(page), expectedLines);
  assert.equal(await status(page).textContent(), 'The program ended with exit status 0.');
  assert.equal(await page.title(), 'earlyexit.test');
  assert.equal(requests.filter(isTheRest).length, 1);
  assert.deepEqual(errors, []);
  await context.close();
});

// The program cannot start when the page may not compile WebAssembly (a host whose
// Content-Security-Policy header leaves out 'wasm-unsafe-eval' forbids it), nor go on when it
// needs the rest of its code and that does not arrive.
const cannotLoadCases = [
  [
    'the host forbids compiling WebAssembly',
    {},
    (page) =>
      page.route(siteUrl(), async (route) => {
        const response = await route.fetch();
        const headers = {
          ...response.headers(),
          'content-security-policy': "default-src 'self'; script-src 'self' 'unsafe-inline'",
        };
        await route.fulfill({ response, headers });
      }),
  ],
  [
    'a run needs the rest of the program and it does not arrive',
    { bypassCSP: true },
    async (page) => {
      await withPartOfNoRun(page);
      await page.route('**/early-exit-rest.wasm', (route) => route.fulfill({ status: 404 }));
    },
  ],
];
for (const [when, options, prepare] of cannotLoadCases) {
  test(`when ${when}, the page says that the program could not be loaded`, async () => {
    const { context, page } = await openPage(options, prepare);
    await status(page).filter({ hasText: 'The program could not be loaded: ' }).waitFor();
    assert.equal(await output(page), '');
    await context.close();
  });
}

test('the start-up script has run the program to its end before the page draws', async () => {
  // The page's first frame can come as soon as the start-up script is done: so the six lines
  // and the status must be there when its last statement has run, not come in a later task. A
  // script of the test's own, just after it, notes what the page holds then.
  const noteWhatThePageHolds = `<script>
    window.afterStartUp = ['output', 'status'].map((id) => document.getElementById(id).textContent);
    </script>`;
  const { context, page } = await openPage({ bypassCSP: true }, (page) =>
    page.route(siteUrl(), async (route) => {
      const response = await route.fetch();
      const html = await response.text();
      // The page's last script is the one that loads its other parts once it has been drawn.
      const last = html.lastIndexOf('<script>');
      await route.fulfill({
        response,
        body: html.slice(0, last) + noteWhatThePageHolds + html.slice(last),
      });
    }),
  );
  await page.waitForLoadState('domcontentloaded');
  const [outputThen, statusThen] = await page.evaluate(() => window.afterStartUp);
  assert.equal(outputThen, expectedLines);
  assert.equal(statusThen, 'The program ended with exit status 0.');
  await context.close();
});

// What the page holds at its first frame, noted by a script that runs before any of the page's
// own. Whether a later task (a status written from a setTimeout, say) comes before that frame is
// the browser's choice, from one load to the next; so the script notes too what the page holds
// when an observer first hears of the output box's lines: as soon as the start-up script has
// returned, before any other task and any frame.
const noteTheFirstFrame = () => {
  const held = () =>
    ['output', 'status'].map((id) => document.getElementById(id)?.textContent ?? null);
  requestAnimationFrame(() => {
    window.atFirstFrame = held();
  });
  const observer = new MutationObserver(() => {
    if (!document.getElementById('output')?.textContent) return;
    window.afterFirstRun = held();
    observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
};

test("the page's first frame shows the six lines and the exit status", async () => {
  const { context, page } = await openPage({}, (page) => page.addInitScript(noteTheFirstFrame));
  await page.waitForFunction(() => window.atFirstFrame && window.afterFirstRun);
  const shown = [expectedLines, 'The program ended with exit status 0.'];
  assert.deepEqual(await page.evaluate(() => window.atFirstFrame), shown, 'at the first frame');
  assert.deepEqual(await page.evaluate(() => window.afterFirstRun), shown, 'after the first run');
  await context.close();
});

test('with scripts off, the page shows only what the noscript text says', async () => {
  const { context, page } = await openPage({ javaScriptEnabled: false });
  assert.equal(await page.locator('noscript pre').textContent(), expectedLines);
  assert.equal(await page.locator('noscript pre').isVisible(), true);
  for (const hidden of ['#output', '#source', '#next-step', '#variant']) {
    assert.equal(await page.locator(hidden).isVisible(), false, `${hidden} shows with scripts off`);
  }
  await context.close();
});

// At a step inside the loop, the line about to run and the whole loop are in view.
for (const [width, height] of [
  [390, 844],
  [1280, 800],
]) {
  test(`at ${width}×${height}, nothing scrolls sideways and the marked line is in view`, async () => {
    const { context, page } = await openPage({ hash: '#step=25', viewport: { width, height } });
    await page.locator('[aria-current="step"]').waitFor();
    assert.equal((await shownStep(page)).line, 29);
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scrollWidth <= width, `the page is ${scrollWidth} pixels wide`);
    for (const line of [23, 29, 32]) {
      const inView = await page.locator(`#source [data-line="${line}"]`).evaluate((element) => {
        const box = element.closest('pre').getBoundingClientRect();
        const { top, bottom } = element.getBoundingClientRect();
        return top >= Math.max(0, box.top) && bottom <= Math.min(window.innerHeight, box.bottom);
      });
      assert.ok(inView, `line ${line} is out of view`);
    }
    // On a wide screen the passes stand beside the step: the pass going on is on the screen.
    if (width >= 1280) {
      const pass = await page.locator('#trace-table tr[aria-current="true"]').evaluate((row) => {
        const { left, top, bottom } = row.getBoundingClientRect();
        const onTop = document.elementFromPoint(left + 4, (top + bottom) / 2);
        return { bottom, seen: row.contains(onTop) && bottom <= innerHeight };
      });
      assert.ok(pass.seen, `the pass going on ends at ${pass.bottom} px, out of view`);
    }
    if (screenshot && width === 1280) await page.screenshot({ path: screenshot });
    await context.close();
  });
}

// The source box never stands with a line cut in half at its top: not at load, where it shows
// main, and not at a step, where it brings the marked line into view.
for (const [width, height, hash] of [
  [1280, 800, ''],
  [1280, 800, '#step=25'],
  [390, 844, '#step=25'],
  [320, 640, '#step=9'],
]) {
  test(`at ${width}×${height}${hash ? `, at ${hash}` : ''}, no line is cut at the source box's top`, async () => {
    const { context, page } = await openPage({ hash, viewport: { width, height } });
    await (hash ? page.locator('[aria-current="step"]').waitFor() : ended(page));
    // Once the box has been put in place, in the frame after the lesson has started.
    await page.evaluate(
      () =>
        new Promise((resolve) => {
          requestAnimationFrame(() => requestAnimationFrame(resolve));
        }),
    );
    const cut = await page.locator('#source').evaluate((box) => {
      const top = box.getBoundingClientRect().top + box.clientTop;
      const first = [...box.querySelectorAll('[data-line]')].find(
        (line) => line.getBoundingClientRect().bottom > top + 1,
      );
      const shown = first.getBoundingClientRect().top;
      return shown < top - 1
        ? `line ${first.dataset.line} starts ${top - shown} px above the top`
        : null;
    });
    assert.equal(cut, null);
    await context.close();
  });
}

// The sentences name lines by number: the source box numbers its lines in a gutter, as a
// debugger does, beside the code and never part of it, so that copying the program copies only
// the program.
for (const [width, height] of [
  [320, 640],
  [1280, 800],
]) {
  test(`at ${width}×${height}, each line's number stands in a gutter that is not copied`, async () => {
    const { context, page } = await openPage({ hash: '#step=5', viewport: { width, height } });
    await page.locator('[aria-current="step"]').waitFor();
    const lines = await page.locator('#source [data-line]').evaluateAll((elements) =>
      elements.map((line) => {
        const number = getComputedStyle(line, '::before');
        const range = document.createRange();
        range.selectNodeContents(line);
        const code = [...range.getClientRects()].find((box) => box.width > 0);
        // The number stands at the line's left edge, in a gutter of its own width.
        const gutterEnd = line.getBoundingClientRect().left + parseFloat(number.width);
        return {
          line: Number(line.dataset.line),
          shown: number.content,
          clear: !code || code.left >= gutterEnd,
        };
      }),
    );
    assert.equal(lines.length, mainSource.split('\n').length - 1);
    for (const { line, shown, clear } of lines) {
      assert.equal(shown, `"${line}" / ""`, `line ${line} shows no number of its own`);
      assert.ok(clear, `line ${line}'s code stands over its number`);
    }
    const copied = await page.locator('#source').evaluate((box) => {
      const range = document.createRange();
      range.selectNodeContents(box);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return getSelection().toString();
    });
    // The selection's text ends at the last line's end, without its newline.
    assert.equal(copied, mainSource.trimEnd());
    await context.close();
  });
}

// Where the source box is narrower than its longest line, it scrolls sideways: the gutter stays
// where it is, with each line's number and the marked lines' marks, and the marked line's bar
// runs on to the box's far edge.
test('at 700×800, scrolled sideways, the source box keeps its gutter and its whole bars', async () => {
  const { context, page } = await openPage({
    hash: '#step=25',
    viewport: { width: 700, height: 800 },
  });
  await page.locator('[aria-current="step"]').waitFor();
  const box = page.locator('#source');
  const marked = box.locator('[aria-current="step"]');
  const gutterOf = async () => {
    const { y, height } = await marked.boundingBox();
    const { x: left } = await box.boundingBox();
    return page.screenshot({ clip: { x: left, y, width: 40, height }, animations: 'disabled' });
  };
  const before = await gutterOf();
  const scrolled = await box.evaluate((element) => {
    element.scrollLeft = element.scrollWidth;
    return element.scrollLeft;
  });
  assert.ok(scrolled > 50, `the box scrolls only ${scrolled} px sideways`);
  assert.ok((await gutterOf()).equals(before), 'the gutter scrolled with the code');
  const reaches = await marked.evaluate((line) => {
    const box = line.closest('pre').getBoundingClientRect();
    const { top, height } = line.getBoundingClientRect();
    return document.elementFromPoint(box.right - 24, top + height / 2) === line;
  });
  assert.ok(reaches, "the marked line's bar stops short of the box's far edge");
  await context.close();
});

// On a narrow screen a long source line wraps, and its continuation stands indented past the
// line's own start, so that the end of a statement never looks like a statement of its own.
test('at 320×640, a wrapped source line hangs indented past its own start', async () => {
  const { context, page } = await openPage({
    hash: '#step=3',
    viewport: { width: 320, height: 640 },
  });
  await page.locator('[aria-current="step"]').waitFor();
  const wrapped = await page.locator('#source [data-line]').evaluateAll((lines) =>
    lines.flatMap((line) => {
      const range = document.createRange();
      range.selectNodeContents(line);
      const boxes = [...range.getClientRects()].filter((box) => box.width > 0);
      const lineTops = [...new Set(boxes.map((box) => Math.round(box.top)))];
      if (lineTops.length < 2) return [];
      // The line's first character of code, in whichever of its text nodes it stands.
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      let code = null;
      while (!code && walker.nextNode()) {
        const at = walker.currentNode.textContent.search(/\S/);
        if (at >= 0) code = [walker.currentNode, at];
      }
      range.setStart(...code);
      range.setEnd(code[0], code[1] + 1);
      const start = range.getBoundingClientRect();
      const continuation = Math.min(
        ...boxes
          .filter((box) => Math.round(box.top) > Math.round(start.top))
          .map((box) => box.left),
      );
      return [
        {
          line: Number(line.dataset.line),
          codeOnFirstRow: Math.round(start.top) === lineTops[0],
          hangs: continuation - start.left,
        },
      ];
    }),
  );
  assert.ok(wrapped.length > 0, 'no source line wraps at 320 px');
  for (const { line, codeOnFirstRow, hangs } of wrapped) {
    assert.ok(codeOnFirstRow, `line ${line} wraps before its code starts`);
    assert.ok(hangs > 0, `line ${line}'s continuation starts ${-hangs} px left of its code`);
  }
  await context.close();
});

// Whether the console box is scrolled so that the newest line it holds is in its view, whole. A
// box with nothing in it has nothing to show.
function newestLineInView() {
  const box = document.getElementById('output');
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  let newest = null;
  while (walker.nextNode()) if (/\S/.test(walker.currentNode.data)) newest = walker.currentNode;
  if (!newest) return true;
  const end = newest.data.trimEnd().length;
  const range = document.createRange();
  range.setStart(newest, end - 1);
  range.setEnd(newest, end);
  const line = range.getBoundingClientRect();
  const viewTop = box.getBoundingClientRect().top + box.clientTop;
  return line.top >= viewTop - 1 && line.bottom <= viewTop + box.clientHeight + 1;
}

// The newest line of output is in view at every width, when the page has run the program as it
// loads, at a step, and after a run.
for (const [width, height, hash, action] of [
  [320, 640, '', 'load'],
  [320, 640, '#step=24', 'step'],
  [390, 844, '#variant=no-early-exit&step=33', 'step'],
  [390, 844, '#variant=no-early-exit', 'run'],
  [1280, 800, '#variant=no-early-exit&step=33', 'step'],
]) {
  test(`at ${width}×${height}, the newest line of output is in view at ${hash || 'load'}${action === 'run' ? ', run' : ''}`, async () => {
    const { context, page } = await openPage({ hash, viewport: { width, height } });
    if (action === 'load') await ended(page);
    if (action === 'step') await page.locator('[aria-current="step"]').waitFor();
    if (action === 'run') {
      await page.locator('#program-name').filter({ hasText: 'no-early-exit' }).waitFor();
      await page.getByRole('button', { name: 'Run it', exact: true }).click();
      await ended(page);
    }
    // Once the page has drawn what it shows.
    await page.evaluate(
      () =>
        new Promise((drawn) => {
          requestAnimationFrame(() => setTimeout(drawn));
        }),
    );
    assert.notEqual(await output(page), '', 'nothing was written');
    assert.ok(
      await page.evaluate(newestLineInView),
      `“${(await output(page)).trimEnd().split('\n').at(-1)}” is scrolled out of the box`,
    );
    await context.close();
  });
}

// What of WANTED ({ name: element }) is not on the screen, or under another element: each is
// looked for at the middle of its first line. Runs in the page.
function unseenOf(wanted) {
  return Object.entries(wanted).flatMap(([name, element]) => {
    if (!element) return [name];
    const box = element.getClientRects()[0] ?? element.getBoundingClientRect();
    const [x, y] = [box.left + Math.min(box.width / 2, 8), box.top + Math.min(box.height / 2, 8)];
    const onTop = document.elementFromPoint(x, y);
    const seen = y > 0 && y < innerHeight && (element === onTop || element.contains(onTop));
    return seen ? [] : [name];
  });
}

// What a learner stepping needs at once, as unseenOf takes it: Next, the line about to run and
// the two lines on either side of it, every local, its name and its value, and the output.
function steppingNeeds() {
  const lines = [...document.querySelectorAll('#source [data-line]')];
  const at = lines.findIndex((line) => line.getAttribute('aria-current') === 'step');
  const wanted = {
    Next: document.getElementById('next-step'),
    'the output': document.getElementById('output'),
  };
  for (let near = Math.max(0, at - 2); near <= Math.min(lines.length - 1, at + 2); near++) {
    wanted[`line ${near + 1}`] = lines[near];
  }
  for (const value of document.querySelectorAll('#locals [data-local]')) {
    wanted[`the name ${value.dataset.local}`] = value.parentElement.querySelector('dt code');
    wanted[`the value of ${value.dataset.local}`] = value;
  }
  return wanted;
}

// A learner's program of 29 lines, with an array among its four locals.
const learnerProgram = readFileSync(
  join(sourceDir, 'tests', 'fixtures', 'stepping', 'tests-of-every-kind.cpp'),
  'utf8',
);

// On a phone's screen the step controls stay at its top and the panel at its foot while the
// source scrolls between them: at every step of the lesson, and of a learner's own program,
// Next, the line about to run with two lines on either side, every local and the newest line of
// output are on the screen together, none of them under another. The first screen shows what
// the program wrote; and in the editor, its buttons are on the screen.
for (const [width, height] of [
  [320, 640],
  [390, 844],
]) {
  test(`at ${width}×${height}, Next, the marked line, every local and the output stay on screen together`, async () => {
    const { context, page } = await openPage({ viewport: { width, height } });
    await ended(page);
    await page.evaluate(`window.unseenOf = ${unseenOf}; window.steppingNeeds = ${steppingNeeds};`);
    const firstScreen = await page.locator('#output').evaluate((box) => ({
      bottom: box.getBoundingClientRect().bottom,
      hidden: box.scrollHeight - box.clientHeight,
    }));
    if (height >= 800) {
      assert.ok(firstScreen.bottom <= height, `the output ends at ${firstScreen.bottom} px`);
      assert.ok(
        firstScreen.hidden <= 1,
        `${firstScreen.hidden} px of the output are scrolled away`,
      );
    }
    const unseen = [];
    const stepThrough = async (which, steps) => {
      const next = page.getByRole('button', { name: 'Next step' });
      for (let step = 1; step <= steps; step++) {
        if (step > 1 || which === 'the lesson') await next.click();
        await page
          .locator('#step-count')
          .filter({ hasText: `Step ${step} of` })
          .waitFor();
        const covered = await page.evaluate(() => unseenOf(steppingNeeds()));
        if (!(await page.evaluate(newestLineInView))) covered.push('the newest line of output');
        if (covered.length) unseen.push(`${which}, step ${step}: ${covered.join(', ')}`);
        if (screenshot && width === 390 && which === 'the lesson' && step === 25) {
          await page.screenshot({ path: picture('phone.png') });
        }
      }
    };
    await stepThrough('the lesson', 26);

    // The learner's program, opened in the editor and stepped through.
    await page.getByRole('button', { name: 'Edit this program' }).click();
    await page.locator('.cm-content:focus').waitFor();
    const buttons = ['Compile and run', 'Step through it', 'Share'];
    const editorButtons = await page.evaluate(
      (buttons) =>
        unseenOf(
          Object.fromEntries(
            buttons.map((name) => [
              name,
              [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === name),
            ]),
          ),
        ),
      buttons,
    );
    if (editorButtons.length) unseen.push(`the editor: ${editorButtons.join(', ')}`);
    await page.locator('.cm-content').fill(learnerProgram);
    await page.getByRole('button', { name: 'Step through it' }).click();
    await page
      .locator('#step-count')
      .filter({ hasText: /^Step 1 of 14$/ })
      .waitFor({ timeout: 90_000 });
    await stepThrough("the learner's program", 14);
    assert.deepEqual(unseen, []);
    await context.close();
  });
}
