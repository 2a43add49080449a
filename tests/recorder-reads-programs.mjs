// The tab's recorder, on what a comparison with gdb cannot show: a program that never ends is
// stopped at its 1,000th stop, one that crashes keeps its stops and says where, a local that it
// does not show is named by its type, and a call from main, however deep it recurses, is stepped
// over; record-program.mjs fails as Clang does on a program that does not compile. Each program is
// compiled by the page's own compiler, as the tab compiles the learner's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { compileCommand, titleFiles } from '../web/workers/compile-options.js';
import { recordTrace } from '../web/workers/stepping/record-trace.js';
import { commands } from './in-tab-compiler.mjs';

const projectDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const titleDir = join(projectDir, 'console_title');
const title = Object.fromEntries(
  titleFiles.map((name) => [name, readFileSync(join(titleDir, name), 'utf8')]),
);

async function record(source) {
  const { args, files, output } = compileCommand(source, title, { debug: true });
  const built = await commands['clang++'](args, files, { fetchProgress: () => {} });
  return recordTrace(built[output], { source });
}

const lines = (trace) => trace.stops.map(({ line }) => line);

test('a program that never ends is stopped at its 1,000th stop, with what it wrote', async () => {
  const trace = await record(`#include <iostream>
int main()
{
    std::cout << "counting" << std::endl;
    int n = 0;
    while (true) {
        n++;
    }
}
`);
  assert.equal(trace.stops.length, 1000);
  assert.deepEqual(trace.stopped, { reason: 'steps', line: trace.stops[999].line });
  assert.equal(trace.exitStatus, undefined);
  assert.equal(trace.output, 'counting\n');
  // The loop goes round, its count with it: n has gone up by one a pass.
  assert.deepEqual(lines(trace).slice(0, 5), [4, 5, 7, 6, 7]);
  assert.deepEqual(trace.stops[999], {
    line: 6,
    values: ['499'],
    output: 'counting\n',
    test: true,
  });
});

test('a crash keeps the stops up to the line that crashed, and says so', async () => {
  const trace = await record(`#include <iostream>
int main()
{
    int a = 1;
    std::cout << "before" << std::endl;
    __builtin_trap();
    return a;
}
`);
  assert.deepEqual(lines(trace), [4, 5, 6]);
  assert.deepEqual(trace.stopped, {
    reason: 'fault',
    line: 6,
    fault: {
      kind: 'undefined',
      words: 'it did something that C++ leaves undefined',
      line: 6,
      column: 5,
    },
  });
  assert.equal(trace.output, 'before\n');
  assert.equal(trace.stops[2].output, 'before\n');
});

// Where a called function goes on for ever, the recording ends where main called it: by the
// output limit for one that writes without end, and at a fault for one that recurses without end
// until the stack is used up, whatever the function keeps in its frame.
for (const [what, called, stopped, output] of [
  [
    'writes without end',
    'void shout()\n{\n    while (true) {\n        std::cout << "again\\n";\n    }\n}\n',
    'output',
    /^start\n(again\n)+/,
  ],
  [
    'recurses without end, with no locals',
    'void shout()\n{\n    shout();\n}\n',
    'fault',
    /^start\n$/,
  ],
]) {
  test(`a called function that ${what} ends the recording at its call`, async () => {
    const trace = await record(
      `#include <iostream>\n${called}int main()\n{\n    std::cout << "start\\n";\n    shout();\n    return 0;\n}\n`,
    );
    const callLine = called.split('\n').length + 4;
    assert.deepEqual(lines(trace), [callLine - 1, callLine]);
    assert.deepEqual(
      { reason: trace.stopped.reason, line: trace.stopped.line },
      { reason: stopped, line: callLine },
    );
    assert.match(trace.output, output);
  });
}

test('a local that is not shown is named by its type', async () => {
  const trace = await record(`int main()
{
    int a = 5;
    int *p = &a;
    int &r = a;
    *p = r + 1;
    return 0;
}
`);
  assert.deepEqual(
    trace.locals.map(({ name, type }) => `${type} ${name}`),
    ['int a', 'int * p', 'int & r'],
  );
  assert.deepEqual(trace.stops.at(-1), {
    line: 7,
    values: ['6', 'int * (not shown)', 'int & (not shown)'],
    output: '',
  });
  assert.equal(trace.exitStatus, 0);
});

const recursive = `#include <iostream>
int factorial(int n)
{
    if (n <= 1) {
        return 1;
    }
    return n * factorial(n - 1);
}

int main()
{
    int c = factorial(5);
    std::cout << c << std::endl;
    return c == 120 ? 0 : 1;
}
`;

test('a call from main is stepped over, however deep it recurses', async () => {
  const trace = await record(recursive);
  assert.deepEqual(lines(trace), [12, 13, 14]);
  assert.deepEqual(
    trace.stops.map(({ values }) => values),
    [[null], ['120'], ['120']],
  );
  assert.equal(trace.output, '120\n');
  assert.equal(trace.exitStatus, 0);
});

const recordProgram = (...args) =>
  promisify(execFile)(process.execPath, [
    join(projectDir, 'web/tools/record-program.mjs'),
    ...args,
  ]);

test('record-program.mjs writes the trace, or fails with what Clang said', async () => {
  const work = mkdtempSync(join(tmpdir(), 'recorder-'));
  try {
    writeFileSync(join(work, 'main.cpp'), recursive);
    await recordProgram(join(work, 'main.cpp'), titleDir, join(work, 'trace.json'));
    const written = readFileSync(join(work, 'trace.json'), 'utf8');
    assert.equal(written, `${JSON.stringify(await record(recursive), null, 1)}\n`);

    writeFileSync(join(work, 'main.cpp'), 'int main()\n{\n    return 0\n}\n');
    const failed = await recordProgram(join(work, 'main.cpp'), titleDir, join(work, 'bad.json'))
      .then(() => null)
      .catch((error) => error);
    assert.equal(failed?.code, 1);
    assert.match(failed.stderr, /main\.cpp:3:13: error: expected ';'/);
    assert.throws(() => readFileSync(join(work, 'bad.json')), { code: 'ENOENT' });
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
