// The recorder in the tab steps through a program as gdb does over Clang's native build: for each
// committed program and each learner program of the tests, its trace has, at every stop, gdb's
// line, gdb's value of every local, gdb's output so far and gdb's answer to the line's test, and
// at the end gdb's output and exit status. Where a learner program truly stops otherwise in the
// build for WebAssembly, a line of it says so, in the form
//   // differs: stop N, WHAT: why
// (WHAT: `output`, `test` or a local's name) for a field of gdb's stop N, or
//   // differs: only gdb stops at line L: why
//   // differs: only the recorder stops at line L: why
// for every stop at that line that one of the two makes and the other does not; the two traces
// are compared stop by stop where they stop at the same line. What such a line allows is then
// the one difference allowed, and one that must be seen. Run as a script, so that a missing
// compiler is a skip.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { basename, dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
// Skipped where the page's compiler is not installed.
import './in-tab-compiler.mjs';

const projectDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const recorder = join(projectDir, 'web', 'tools', 'record-program.mjs');
const titleDir = join(projectDir, 'console_title');
const scratch = mkdtempSync(join(tmpdir(), 'recorder-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));

// Where a committed program truly stops otherwise in the build for WebAssembly, as a learner
// program's line says it: the lesson's source carries no such line, so it stands here.
const committedDifferences = {
  'continue-instead-of-break':
    "// differs: only the recorder stops at line 32: x86's continue jumps into the test's middle, wasm's to its start",
};

// Each program with a trace that gdb recorded: { name, source, trace, differences }, the last the
// text that holds its lines of differences. A variant's source is src/main.cpp with its patch
// applied, in a copy of its own.
function programs() {
  const traces = join(projectDir, 'web', 'traces');
  const committed = readdirSync(traces)
    .filter((file) => file.endsWith('.json'))
    .map((file) => {
      const name = basename(file, '.json');
      let source = join(projectDir, 'src', 'main.cpp');
      if (name !== 'early-exit') {
        const tree = join(scratch, name);
        mkdirSync(join(tree, 'src'), { recursive: true });
        copyFileSync(source, join(tree, 'src', 'main.cpp'));
        // Outside any repository, git applies the patch to the copy alone.
        execFileSync('git', ['apply', join(projectDir, 'variants', `${name}.patch`)], {
          cwd: tree,
        });
        source = join(tree, 'src', 'main.cpp');
      }
      return { name, source, trace: join(traces, file), differences: committedDifferences[name] };
    });
  const fixtures = ['fixtures', join('fixtures', 'stepping')].flatMap((folder) =>
    readdirSync(join(projectDir, 'tests', folder))
      .filter((file) => file.endsWith('.cpp'))
      .map((file) => {
        const source = join(projectDir, 'tests', folder, file);
        const trace = source.replace(/cpp$/, 'json');
        const differences = readFileSync(source, 'utf8');
        return { name: relative(projectDir, source), source, trace, differences };
      }),
  );
  return [...committed, ...fixtures];
}

// The differences that a line of the program's source allows, { key, note } with the keys of
// traceDifferences: a field of one of gdb's stops, or every stop at a line that one of the two
// makes and the other does not.
const notes = [
  [/^stop (\d+), ([\w:.]+)$/, (stop, what) => `${stop} ${what}`],
  [/^only gdb stops at line (\d+)$/, (line) => `gdb ${line}`],
  [/^only the recorder stops at line (\d+)$/, (line) => `recorder ${line}`],
];
function allowedDifferences(text) {
  return [...text.matchAll(/^\s*(\/\/ differs: (.+?): .+)$/gm)].map(([, note, what]) => {
    const [form, key] = notes.find(([form]) => form.test(what)) ?? [];
    assert.ok(form, `a line that says how the program differs, of no known form: ${note}`);
    return { key: key(...what.match(form).slice(1)), note };
  });
}

// The stops of gdb's trace and of ours paired up where they are at the same line, in order, as
// many as can be: [gdb's index or null, our index or null], the longest common run of lines.
function pairStops(gdbStops, ourStops) {
  const [n, m] = [gdbStops.length, ourStops.length];
  // longest[i][j]: how many of gdb's stops from i on pair with ours from j on.
  const longest = Array.from({ length: n + 1 }, () => new Array(m + 1).fill(0));
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      longest[i][j] =
        gdbStops[i].line === ourStops[j].line
          ? longest[i + 1][j + 1] + 1
          : Math.max(longest[i + 1][j], longest[i][j + 1]);
    }
  }
  const pairs = [];
  let [i, j] = [0, 0];
  while (i < n || j < m) {
    if (i < n && j < m && gdbStops[i].line === ourStops[j].line) {
      pairs.push([i++, j++]);
    } else if (j === m || (i < n && longest[i + 1][j] >= longest[i][j + 1])) {
      pairs.push([i++, null]);
    } else {
      pairs.push([null, j++]);
    }
  }
  return pairs;
}

const shown = (value) => (value === undefined ? 'none' : JSON.stringify(value));

// The calls that each stop of TRACE is in, main's call out first, each as { name, from, values,
// locals }: a stop gives those that differ from the stop before's, after the `kept` that do not.
function callsOf(trace) {
  let before = [];
  return trace.stops.map((stop) => {
    const calls = (stop.calls ?? []).map(({ function: at, from, values }) => ({
      name: trace.functions[at].name,
      locals: trace.functions[at].locals,
      from,
      values,
    }));
    before = [...before.slice(0, stop.kept ?? 0), ...calls];
    return before;
  });
}
// A value that neither shows is one: the two recorders may name a type each its own way. An
// address is the target's own, and what it points at is compared instead; a null one is 0x0.
const masked = (value) => value?.replace(/0x(?!0\b)[0-9a-f]+/g, '0x…');
const sameValue = (gdbs, ours) =>
  masked(gdbs) === masked(ours) || [gdbs, ours].every((value) => value?.endsWith(' (not shown)'));

// Every way in which the recorder's trace OURS differs from gdb's trace GDBS, as { key, text }:
// the key says what differs ('N WHAT' for a field of gdb's stop N), the text says where.
function traceDifferences(gdbs, ours) {
  const differences = [];
  const differ = (key, where, what, gdbValue, ourValue) => {
    const values = `${shown(ourValue)} in the recorder's trace, ${shown(gdbValue)} in gdb's`;
    differences.push({ key, text: `${where}: ${what} is ${values}` });
  };
  const localKey = ({ name, line }) => `${name} declared at line ${line}`;
  const ourLocals = new Map(ours.locals.map((local, index) => [localKey(local), index]));
  for (const local of gdbs.locals) {
    if (!ourLocals.has(localKey(local))) {
      differences.push({ key: 'locals', text: `the recorder has no local ${localKey(local)}` });
    }
  }
  const gdbLocals = new Set(gdbs.locals.map(localKey));
  for (const local of ours.locals) {
    if (!gdbLocals.has(localKey(local))) {
      differences.push({ key: 'locals', text: `gdb has no local ${localKey(local)}` });
    }
  }
  const [gdbCalls, ourCalls] = [callsOf(gdbs), callsOf(ours)];
  // The calls at a paired stop: the same functions, called from the same lines, with the same
  // values of each parameter and local, named FUNCTION.NAME.
  const compareCalls = (gdbAt, ourAt, where) => {
    const [gdbStack, ourStack] = [gdbCalls[gdbAt], ourCalls[ourAt]];
    // The call that a stop is the first of is a new one, even from the same line as the last.
    const stack = (calls, { entered }) =>
      calls.map(({ name, from }) => `${name} from line ${from}`).join(', ') +
      (entered ? ', entered here' : '');
    const [gdbText, ourText] = [
      stack(gdbStack, gdbs.stops[gdbAt]) || 'main alone',
      stack(ourStack, ours.stops[ourAt]) || 'main alone',
    ];
    if (gdbText !== ourText) {
      differ(`${gdbAt + 1} calls`, where, 'the calls', gdbText, ourText);
      return;
    }
    gdbStack.forEach((call, depth) => {
      const ourCall = ourStack[depth];
      call.locals.forEach((local, at) => {
        const ourLocal = ourCall.locals.findIndex(
          ({ name, line }) => name === local.name && line === local.line,
        );
        const name = `${call.name}.${local.name}`;
        const [gdbValue, ourValue] = [call.values[at], ourCall.values[ourLocal]];
        if (ourLocal < 0) {
          differences.push({
            key: `${gdbAt + 1} ${name}`,
            text: `${where}: the recorder has no ${name}`,
          });
        } else if (!sameValue(gdbValue, ourValue)) {
          differ(`${gdbAt + 1} ${name}`, where, `${name} in call ${depth + 1}`, gdbValue, ourValue);
        }
      });
    });
  };
  // The globals, named ::NAME, at each stop: a stop gives them where one differs from before.
  const globalsOf = (trace) => {
    let values = [];
    return trace.stops.map((stop) => (values = stop.globals ?? values));
  };
  const [gdbGlobals, ourGlobals] = [globalsOf(gdbs), globalsOf(ours)];
  const compareGlobals = (gdbAt, ourAt, where) =>
    (gdbs.globals ?? []).forEach(({ name, line }, at) => {
      const ourIndex = (ours.globals ?? []).findIndex((g) => g.name === name && g.line === line);
      const [gdbValue, ourValue] = [gdbGlobals[gdbAt][at], ourGlobals[ourAt][ourIndex]];
      if (!sameValue(gdbValue, ourValue)) {
        differ(`${gdbAt + 1} ::${name}`, where, `::${name}`, gdbValue, ourValue);
      }
    });
  let gdbStopsSoFar = 0;
  for (const [gdbAt, ourAt] of pairStops(gdbs.stops, ours.stops)) {
    if (ourAt === null) {
      const { line } = gdbs.stops[gdbAt];
      const text = `stop ${gdbAt + 1}, at line ${line}: gdb stops there, the recorder does not`;
      differences.push({ key: `gdb ${line}`, text });
    }
    if (gdbAt === null) {
      const { line } = ours.stops[ourAt];
      const text = `the recorder's stop ${ourAt + 1}, at line ${line}, after gdb's stop ${gdbStopsSoFar}: gdb does not stop there`;
      differences.push({ key: `recorder ${line}`, text });
    }
    if (gdbAt === null || ourAt === null) continue;
    gdbStopsSoFar = gdbAt + 1;
    const [gdbStop, ourStop] = [gdbs.stops[gdbAt], ours.stops[ourAt]];
    const where = `stop ${gdbAt + 1}, at line ${gdbStop.line}`;
    gdbs.locals.forEach((local, at) => {
      const ourLocal = ourLocals.get(localKey(local));
      if (ourLocal === undefined) return;
      const [gdbValue, ourValue] = [gdbStop.values[at], ourStop.values[ourLocal]];
      if (!sameValue(gdbValue, ourValue)) {
        differ(`${gdbAt + 1} ${local.name}`, where, local.name, gdbValue, ourValue);
      }
    });
    compareCalls(gdbAt, ourAt, where);
    compareGlobals(gdbAt, ourAt, where);
    // What the call that returned since the stop before returned, as `finish` says it.
    const said = ({ returned }) => returned && `${returned.function} returned ${returned.value}`;
    if (said(gdbStop) !== said(ourStop)) {
      differ(`${gdbAt + 1} returned`, where, 'what was returned', said(gdbStop), said(ourStop));
    }
    if (gdbStop.output !== ourStop.output) {
      differ(`${gdbAt + 1} output`, where, 'the output so far', gdbStop.output, ourStop.output);
    }
    if (gdbStop.test !== ourStop.test) {
      differ(`${gdbAt + 1} test`, where, 'the test', gdbStop.test, ourStop.test);
    }
  }
  if (gdbs.output !== ours.output) {
    differ('end output', 'at the end', 'the output', gdbs.output, ours.output);
  }
  for (const ending of ['exitStatus', 'stopped']) {
    if (JSON.stringify(gdbs[ending]) !== JSON.stringify(ours[ending])) {
      differ(`end ${ending}`, 'at the end', ending, gdbs[ending], ours[ending]);
    }
  }
  return differences;
}

// What is wrong in the recorder's trace of the program NAME, one line each: each difference that
// the lines of DIFFERENCES do not allow, and each of those lines that allows one not there.
function faults(name, differences, gdbs, ours) {
  const allowed = allowedDifferences(differences);
  const found = traceDifferences(gdbs, ours);
  return [
    ...found
      .filter(({ key }) => !allowed.some((difference) => difference.key === key))
      .map(({ text }) => `${name}: ${text}`),
    ...allowed
      .filter(({ key }) => !found.some((difference) => difference.key === key))
      .map(({ note }) => `${name}: "${note}", but the recorder agrees with gdb there`),
  ];
}

// The comparison itself, on a small trace of gdb's and copies of it with one fault each, as the
// recorder might give them, and with a line of the source that allows a difference.
test("a trace that is not gdb's is caught, with the program, the stop and its line", () => {
  const gdbs = {
    locals: [
      { name: 'a', type: 'int', line: 5 },
      { name: 'p', type: 'int *', line: 6 },
    ],
    stops: [
      { line: 5, values: [null, null], output: '' },
      { line: 6, values: ['1', '0x7ffc1234 → a in main'], output: '', test: true },
      { line: 7, values: ['1', '0x7ffc1234 → a in main'], output: 'a\n' },
    ],
    output: 'a\n',
    exitStatus: 0,
  };
  const valueNote = '// differs: stop 2, a: a note of a value\n';
  const gdbsNote = '// differs: only gdb stops at line 7: a note of a stop\n';
  const oursNote = '// differs: only the recorder stops at line 9: a note of a stop\n';
  const extraStop = (trace) =>
    trace.stops.splice(2, 0, { line: 9, values: ['1', null], output: '' });
  const cases = [
    ['the same trace', '', () => {}, []],
    [
      'a type that neither shows, named otherwise',
      '',
      (trace, theirs) => {
        theirs.stops[2].values[1] = 'int (*)(int) (not shown)';
        trace.stops[2].values[1] = 'int (*)(int) (not shown)'.replace(' (*)', '(*)');
      },
      [],
    ],
    [
      'a pointer at another address, to the same place',
      '',
      (trace) => (trace.stops[2].values[1] = '0x10ff4 → a in main'),
      [],
    ],
    [
      'a pointer to another place, or a null one',
      '',
      (trace) => {
        trace.stops[1].values[1] = '0x0';
        trace.stops[2].values[1] = '0x10ff4 → elsewhere';
      },
      [
        'program: stop 2, at line 6: p is "0x0" in the recorder\'s trace, "0x7ffc1234 → a in main" in gdb\'s',
        'program: stop 3, at line 7: p is "0x10ff4 → elsewhere" in the recorder\'s trace, "0x7ffc1234 → a in main" in gdb\'s',
      ],
    ],
    [
      'a value one off',
      '',
      (trace) => (trace.stops[1].values[0] = '2'),
      ['program: stop 2, at line 6: a is "2" in the recorder\'s trace, "1" in gdb\'s'],
    ],
    [
      'a test left out',
      '',
      (trace) => delete trace.stops[1].test,
      ["program: stop 2, at line 6: the test is none in the recorder's trace, true in gdb's"],
    ],
    [
      'the output so far',
      '',
      (trace) => (trace.stops[2].output = ''),
      [
        'program: stop 3, at line 7: the output so far is "" in the recorder\'s trace, "a\\n" in gdb\'s',
      ],
    ],
    [
      'a stop at another line',
      '',
      (trace) => (trace.stops[2].line = 8),
      [
        'program: stop 3, at line 7: gdb stops there, the recorder does not',
        "program: the recorder's stop 3, at line 8, after gdb's stop 2: gdb does not stop there",
      ],
    ],
    [
      'the last stop left out',
      '',
      (trace) => trace.stops.pop(),
      ['program: stop 3, at line 7: gdb stops there, the recorder does not'],
    ],
    [
      'a stop of its own',
      '',
      extraStop,
      ["program: the recorder's stop 3, at line 9, after gdb's stop 2: gdb does not stop there"],
    ],
    [
      'another exit status',
      '',
      (trace) => (trace.exitStatus = 1),
      ["program: at the end: exitStatus is 1 in the recorder's trace, 0 in gdb's"],
    ],
    [
      'a local named otherwise',
      '',
      (trace) => (trace.locals[0].name = 'b'),
      [
        'program: the recorder has no local a declared at line 5',
        'program: gdb has no local b declared at line 5',
      ],
    ],
    ['a value that the source allows', valueNote, (trace) => (trace.stops[1].values[0] = '2'), []],
    ["a stop of gdb's that the source allows", gdbsNote, (trace) => trace.stops.pop(), []],
    ['a stop of its own that the source allows', oursNote, extraStop, []],
    [
      'a value that the source allows, the same',
      valueNote,
      () => {},
      [`program: "${valueNote.trim()}", but the recorder agrees with gdb there`],
    ],
    [
      'a stop of its own that the source allows, not made',
      oursNote,
      () => {},
      [`program: "${oursNote.trim()}", but the recorder agrees with gdb there`],
    ],
  ];
  for (const [description, source, fault, expected] of cases) {
    const [theirs, ours] = [structuredClone(gdbs), structuredClone(gdbs)];
    fault(ours, theirs);
    assert.deepEqual(faults('program', source, theirs, ours), expected, description);
  }
});

// The same, for the calls that a stop is in: those that the stop before also had may be kept,
// or given again, alike.
test("calls that are not gdb's are caught, frame by frame", () => {
  const gdbs = {
    globals: [{ name: 'count', type: 'int', line: 1 }],
    locals: [{ name: 'r', type: 'int', line: 8 }],
    functions: [{ name: 'twice', locals: [{ name: 'n', type: 'int', line: 3, argument: true }] }],
    stops: [
      { line: 8, values: [null], output: '', globals: ['7'] },
      {
        line: 4,
        values: [null],
        output: '',
        calls: [{ function: 0, from: 8, values: ['2'] }],
        entered: true,
      },
      { line: 5, values: [null], output: '', kept: 1 },
      { line: 9, values: ['4'], output: '', returned: { function: 'twice', value: '4' } },
    ],
    output: '',
    exitStatus: 0,
  };
  const cases = [
    [
      'what a call returned, not said',
      (trace) => delete trace.stops[3].returned,
      [
        `program: stop 4, at line 9: what was returned is none in the recorder's trace, "twice returned 4" in gdb's`,
      ],
    ],
    [
      'the calls given again in full',
      (trace) => {
        delete trace.stops[2].kept;
        trace.stops[2].calls = [{ function: 0, from: 8, values: ['2'] }];
      },
      [],
    ],
    [
      'a parameter one off, and kept',
      (trace) => (trace.stops[1].calls[0].values[0] = '3'),
      [2, 3].map(
        (stop) =>
          `program: stop ${stop}, at line ${stop + 2}: twice.n in call 1 is "3" in the recorder's trace, "2" in gdb's`,
      ),
    ],
    [
      'a call from another line',
      (trace) => (trace.stops[1].calls[0].from = 7),
      [2, 3].map(
        (stop) =>
          `program: stop ${stop}, at line ${stop + 2}: the calls is "twice from line 7${stop === 2 ? ', entered here' : ''}" in the recorder's trace, "twice from line 8${stop === 2 ? ', entered here' : ''}" in gdb's`,
      ),
    ],
    [
      'a global one off, from the stop that changed it on',
      (trace) => (trace.stops[1].globals = ['8']),
      [
        [2, 4],
        [3, 5],
        [4, 9],
      ].map(
        ([stop, line]) =>
          `program: stop ${stop}, at line ${line}: ::count is "8" in the recorder's trace, "7" in gdb's`,
      ),
    ],
    [
      'a new call taken for one that goes on',
      (trace) => delete trace.stops[1].entered,
      [
        `program: stop 2, at line 4: the calls is "twice from line 8" in the recorder's trace, "twice from line 8, entered here" in gdb's`,
      ],
    ],
    [
      'the call stepped over',
      (trace) => {
        delete trace.stops[1].calls;
        delete trace.stops[1].entered;
        delete trace.stops[2].kept;
      },
      [2, 3].map(
        (stop) =>
          `program: stop ${stop}, at line ${stop + 2}: the calls is "main alone" in the recorder's trace, "twice from line 8${stop === 2 ? ', entered here' : ''}" in gdb's`,
      ),
    ],
  ];
  for (const [description, fault, expected] of cases) {
    const ours = structuredClone(gdbs);
    fault(ours);
    assert.deepEqual(faults('program', '', gdbs, ours), expected, description);
  }
});

// Records the trace of SOURCE with the recorder in the tab, into OUTPUT, reading the .input file
// beside it, where there is one, as gdb's run did; NAME names it on failure.
async function record(name, source, output) {
  const input = source.replace(/cpp$/, 'input');
  const given = readdirSync(dirname(source)).includes(basename(input)) ? [input] : [];
  const args = [recorder, source, titleDir, output, ...given];
  try {
    await promisify(execFile)(process.execPath, args, { cwd: projectDir });
  } catch (error) {
    const how = error.signal ? `killed by ${error.signal}` : `exit status ${error.code}`;
    assert.fail(`${name}: the recorder failed (${how}): ${error.stderr || error.message}`);
  }
  return readJson(output);
}

// Each recording compiles its program with the page's Clang, which is slow to start: a few at once.
const concurrency = Math.min(4, availableParallelism());
describe('the recorder in the tab stops as gdb does', { concurrency }, () => {
  for (const { name, source, trace, differences = '' } of programs()) {
    test(name, async () => {
      const ours = await record(name, source, join(scratch, `${basename(name)}.trace.json`));
      const found = faults(name, differences, readJson(trace), ours);
      assert.ok(found.length === 0, found.join('\n'));
    });
  }
});
