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

// The calls that each stop is in, main's call out first, from stops that keep the calls of the
// stop before that are the same.
function callsOf(trace) {
  let calls = [];
  return trace.stops.map((stop) => {
    calls = [...calls.slice(0, stop.kept ?? 0), ...(stop.calls ?? [])];
    return calls;
  });
}

// Where a called function goes on for ever, stepping goes into it until the page's steps are
// used up: one that writes without end ends the recording there, in the call; one that recurses
// without end goes on past them, unrecorded, until the stack is used up, and stops at the fault
// that a run stops at, whatever the function keeps in its frame.
for (const [what, called, stopped, depth] of [
  [
    'writes without end',
    'void shout()\n{\n    while (true) {\n        std::cout << "again\\n";\n    }\n}\n',
    { reason: 'steps', line: 4 },
    () => 1,
  ],
  [
    'recurses without end, with no locals',
    'void shout()\n{\n    shout();\n}\n',
    { reason: 'fault', line: 4, fault: 'stack at line 4', pastSteps: true },
    (stop) => stop - 1,
  ],
]) {
  test(`a called function that ${what} is stepped into, up to the page's steps`, async () => {
    const trace = await record(
      `#include <iostream>\n${called}int main()\n{\n    std::cout << "start\\n";\n    shout();\n    return 0;\n}\n`,
    );
    const callLine = called.split('\n').length + 4;
    assert.deepEqual(lines(trace).slice(0, 2), [callLine - 1, callLine]);
    assert.equal(trace.stops.length, 1000);
    const calls = callsOf(trace);
    assert.deepEqual(
      [2, 999].map((stop) => calls[stop].length),
      [2, 999].map(depth),
      'how deep in calls each step is',
    );
    assert.ok(calls.at(-1).every(({ function: at }) => trace.functions[at].name === 'shout'));
    assert.equal(calls.at(-1)[0].from, callLine, "main's line is its call's");
    const { reason, line, fault, pastSteps } = trace.stopped;
    const said = {
      reason,
      line,
      ...(fault && { fault: `${fault.kind} at line ${fault.line}` }),
      ...(pastSteps && { pastSteps }),
    };
    assert.deepEqual(said, stopped);
    assert.match(trace.output, /^start\n(again\n)*$/);
    // Each stop gives only the call that changed: its calls stay small however deep it goes.
    const stops = trace.stops.map(({ calls, kept }) => ({ calls, kept }));
    assert.ok(JSON.stringify(stops).length < 100_000, 'the trace keeps its callers once');
  });
}

test('a pointer or a reference names what it points at, and a function pointer its function', async () => {
  const trace = await record(`int twice(int n)
{
    return 2 * n;
}

int main()
{
    int a = 5;
    int *p = &a;
    int &r = a;
    int (*f)(int) = twice;
    *p = r + 1;
    return f(0);
}
`);
  assert.deepEqual(
    trace.locals.map(({ name, type }) => `${type} ${name}`),
    ['int a', 'int * p', 'int & r', 'int (*)(int) f'],
  );
  const [a, p, r, f] = trace.stops.at(-1).values;
  assert.equal(a, '6');
  assert.match(p, /^0x[0-9a-f]+ → a in main$/);
  assert.match(r, /^@0x[0-9a-f]+: 6 → a in main$/);
  assert.equal(p.split(' ')[0], r.slice(1).split(':')[0], 'the same address');
  assert.match(f, /^0x[0-9a-f]+ <twice\(int\)>$/);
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

// A lambda's class has no name of its own: its call is named for the lambda, not for a namespace;
// gdb names it by Clang's mangling ($_0), which a learner never wrote.
test('a lambda called from main is stepped into, named as a lambda', async () => {
  const trace = await record(`int main()
{
    auto square = [](int n) { return n * n; };
    int d = square(4);
    return d - 16;
}
`);
  assert.deepEqual(
    trace.functions.map(({ name }) => name),
    ['main::(lambda)::operator()'],
  );
  const inCall = trace.stops.find(({ calls }) => calls);
  assert.deepEqual(inCall.calls, [{ function: 0, from: 4, values: ['4'] }]);
  assert.equal(trace.exitStatus, 0);
});

test('a recursion is stepped into, a frame for each call, each with its own n', async () => {
  const trace = await record(recursive);
  const calls = callsOf(trace);
  const deepest = Math.max(...calls.map((stack) => stack.length));
  const at = calls.findIndex((stack) => stack.length === deepest);
  assert.deepEqual(
    calls[at].map(({ from, values }) => `from ${from}, n = ${values[0]}`),
    ['from 12, n = 5', 'from 7, n = 4', 'from 7, n = 3', 'from 7, n = 2', 'from 7, n = 1'],
  );
  assert.equal(trace.stops[at].line, 4);
  assert.deepEqual(trace.stops.at(-1).values, ['120']);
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
