// Puts a trace into words: what each step does and where control goes next, and the passes
// through the loop as a table. The words come from the source lines and from where the trace
// went next, never from a script written for each line number.

const testLine = /^\s*(\}\s*)?(?:else\s+)?(if|while)\s*\((.*)\)\s*[{;]?\s*$/;

// What kind of line a source line is: a test (an if, a while at the top of its loop, or the
// while of a do-while at the bottom), a break, a continue, a return, or any other statement.
export function lineKind(text) {
  const test = testLine.exec(text);
  if (test) {
    const kind = test[2] === 'if' ? 'if' : test[1] ? 'do-while' : 'while';
    return { kind, condition: test[3].trim() };
  }
  const statement = text.trim();
  if (statement === 'break;') return { kind: 'break' };
  if (statement === 'continue;') return { kind: 'continue' };
  if (/^return\b/.test(statement)) return { kind: 'return' };
  return { kind: 'statement' };
}

// Code in a sentence stands between backquotes, which the page shows as code.
const code = (lines, line) => `\`${lines[line - 1].trim()}\``;
const written = (before, after) => after.slice(before.length).replace(/\n$/, '');

// The value of main's local NAME at STOP, as the debugger printed it, or null where it is not set.
export function valueAt(trace, stop, name) {
  const index = trace.locals.findIndex((local) => local.name === name);
  return index === -1 ? null : stop.values[index];
}

// The local that counts the loop's passes: a, where the program has one, or else main's first.
export const counterOf = (trace) =>
  trace.locals.find((local) => local.name === 'a')?.name ?? trace.locals[0]?.name ?? null;

// What main's local number LOCAL holds at step INDEX of TRACE, as the panel and the words both
// say it: its value; or, where it has none, "not set yet", or, once it has had one, "out of
// scope", as control has left its block.
export function localState(trace, index, local) {
  const value = trace.stops[index].values[local];
  if (value !== null) return { value };
  const hadOne = trace.stops.slice(0, index).some((stop) => stop.values[local] !== null);
  return { value: null, state: hadOne ? 'out of scope' : 'not set yet' };
}

// The frames that each stop of TRACE is in, main's first, each as { name, line, locals, values,
// id }: the line it is at (a caller's is that of its call), its parameters and locals as declared
// and their values, and an id that tells the call from every other one (main's is 0). A stop
// gives the calls that differ from the stop before's, after the `kept` that do not; a call that
// the stop is the first of is a new one, even from the line that made the last.
const framesByTrace = new WeakMap();
export function framesOf(trace) {
  if (framesByTrace.has(trace)) return framesByTrace.get(trace);
  let calls = [];
  let ids = [0];
  let count = 0;
  const frames = trace.stops.map((stop) => {
    calls = [...calls.slice(0, stop.kept ?? 0), ...(stop.calls ?? [])];
    const depth = calls.length;
    ids = [
      0,
      ...calls.map((_, at) => {
        const isNew = at + 1 >= ids.length || (at === depth - 1 && stop.entered);
        return isNew ? ++count : ids[at + 1];
      }),
    ];
    const lineOf = (at) => calls[at]?.from ?? stop.line;
    return [
      { name: 'main', line: lineOf(0), locals: trace.locals, values: stop.values, id: 0 },
      ...calls.map(({ function: at, values }, k) => ({
        name: trace.functions[at].name,
        line: lineOf(k + 1),
        locals: trace.functions[at].locals,
        values,
        id: ids[k + 1],
      })),
    ];
  });
  framesByTrace.set(trace, frames);
  return frames;
}

// The elements of an array's or a vector's value as the recorders write it, each { first, last,
// value }: its index, or for a run of equal ones, shown once, its first and last; a list cut
// short ends with { first: null, last: null, value: '...' }. Null for any other value, and for an
// empty one.
export function elementsOf(text) {
  const vector = /^std::vector of length \d+, capacity \d+(?: = (\{.*\}))?$/s.exec(text ?? '');
  const list = vector ? (vector[1] ?? '') : (text ?? '');
  if (!list.startsWith('{') || !list.endsWith('}') || list.length === 2) return null;
  const inner = list.slice(1, -1);
  const pieces = [];
  let depth = 0;
  let quote = null;
  let start = 0;
  for (let i = 0; i < inner.length; i++) {
    const character = inner[i];
    if (quote) {
      if (character === '\\') i++;
      else if (character === quote) quote = null;
    } else if (character === '"' || character === "'") {
      quote = character;
    } else if (character === '{') {
      depth++;
    } else if (character === '}') {
      depth--;
    } else if (character === ',' && depth === 0) {
      pieces.push(inner.slice(start, i));
      start = i + 2;
    }
  }
  pieces.push(inner.slice(start));
  // A struct's members are named; a list cut short ends its last element with "...".
  if (pieces.some((piece) => /^[A-Za-z_]\w* = |^</.test(piece))) return null;
  const cut = pieces.at(-1).endsWith('...') && !pieces.at(-1).endsWith('"...');
  if (cut) pieces[pieces.length - 1] = pieces.at(-1).slice(0, -3);
  let index = 0;
  const elements = pieces.map((piece) => {
    const run = /^(.*) <repeats (\d+) times>$/s.exec(piece);
    const count = run ? Number(run[2]) : 1;
    const element = { first: index, last: index + count - 1, value: run ? run[1] : piece };
    index += count;
    return element;
  });
  return cut ? [...elements, { first: null, last: null, value: '...' }] : elements;
}

// The values of the program's globals at each stop of TRACE: a stop gives them where one differs
// from the stop before's.
const globalsByTrace = new WeakMap();
export function globalsOf(trace) {
  if (!globalsByTrace.has(trace)) {
    let values = [];
    globalsByTrace.set(
      trace,
      trace.stops.map((stop) => (values = stop.globals ?? values)),
    );
  }
  return globalsByTrace.get(trace);
}

// What local number LOCAL of the frame at DEPTH holds at step INDEX of TRACE, as localState says
// it for main's, within that frame's call.
export function frameLocalState(trace, index, depth, local) {
  const frames = framesOf(trace);
  const frame = frames[index][depth];
  const value = frame.values[local];
  if (value !== null) return { value };
  let hadOne = false;
  for (let at = index - 1; at >= 0 && frames[at][depth]?.id === frame.id; at--) {
    hadOne ||= frames[at][depth].values[local] !== null;
  }
  return { value: null, state: hadOne ? 'out of scope' : 'not set yet' };
}

// The locals of the innermost frame at step INDEX, in words: "a at 11, b not set yet"; or
// nothing, for a frame without any.
function localsNow(trace, index) {
  const frames = framesOf(trace)[index];
  const depth = frames.length - 1;
  const said = frames[depth].locals.map(({ name }, local) => {
    const { value, state } = frameLocalState(trace, index, depth, local);
    return value === null ? `${name} ${state}` : `${name} at ${value}`;
  });
  return said.length ? `, with ${said.join(', ')}` : '';
}

// What changes between the innermost frames of step INDEX and the next (steps of the same call)
// among its locals, and among the globals, in words, or '' where nothing does.
function changes(trace, index) {
  const [here, there] = [index, index + 1].map((at) => framesOf(trace)[at].at(-1));
  const [globalsHere, globalsThere] = [index, index + 1].map((at) => globalsOf(trace)[at]);
  const said = [
    ...here.locals.map(({ name }, index) => [name, here.values[index], there.values[index]]),
    ...(trace.globals ?? []).map(({ name }, index) => [
      name,
      globalsHere[index],
      globalsThere[index],
    ]),
  ].flatMap(([name, before, after]) => {
    if (after === null || after === before) return [];
    return before === null
      ? [`${name} is set to ${after}`]
      : [`${name} goes from ${before} to ${after}`];
  });
  return said.join(' and ');
}

// Where control goes after a line that tests, in words, given what the test found.
function afterTest(lines, stop, next, { kind, condition }) {
  const found = `\`${condition}\` is ${stop.test}`;
  const there = `line ${next.line}, ${code(lines, next.line)},`;
  if (kind === 'if') {
    if (stop.test && next.line === stop.line + 1) return `${found}, so ${there} runs next.`;
    if (stop.test) return `${found}, and control goes straight to ${there.slice(0, -1)}.`;
    return `${found}, so the if's body is skipped: ${there} runs next.`;
  }
  if (next.line < stop.line) return `${found}, so the loop goes round again: ${there} runs next.`;
  if (kind === 'while' && next.line === stop.line + 1) {
    return `${found}, so the loop's body runs: ${there} runs next.`;
  }
  return `${found}, so the loop ends: ${there} runs next.`;
}

// A test that neither recorder works out ahead of the program, since only running the program's
// code answers it, in words: why, and that where control goes next shows what it found.
const callIn = /\b(?!(?:sizeof|alignof)\b)[A-Za-z_]\w*\s*\(/;
// An = that assigns (alone or compound, as +=), not part of ==, !=, <= or >=; or ++ or --.
const assignmentIn = /(?:^|[^=!<>+\-*/%&|^])=(?!=)|[-+*/%&|^]=|<<=|>>=|\+\+|--/;
function unansweredTest(trace, lines, index, { condition }) {
  const next = trace.stops[index + 1];
  const test = `\`${condition}\``;
  const why = callIn.test(condition)
    ? `${test} calls a function, so it is not answered ahead of the program`
    : assignmentIn.test(condition)
      ? `${test} assigns as it tests, so it is not answered ahead of the program`
      : `${test} is not answered ahead of the program`;
  const change = changes(trace, index);
  const there = `line ${next.line}, ${code(lines, next.line)}, runs next, as the test decided.`;
  return change ? `${why}: ${change}, and ${there}` : `${why}: ${there}`;
}

// Why a trace that ends before main does was stopped there, in words: a fault at this line, at
// another (a function's own, where control ran off its end), in the library, or past the last
// step that the trace records, says what the program did, as a run says it.
function stoppedWords({ stops, stopped, output }) {
  const lineCount = output ? output.split('\n').length - 1 : 0;
  const written = `It had written ${lineCount} ${lineCount === 1 ? 'line' : 'lines'}.`;
  const { fault } = stopped;
  if (fault && stopped.pastSteps) {
    const where = fault.line === null ? 'in the library' : `at line ${fault.line}`;
    return (
      `the page records at most ${stops.length.toLocaleString('en')} steps, and the program ` +
      `went on past this one until it stopped ${where}: ${fault.words}. ${written}`
    );
  }
  if (fault) {
    const where =
      fault.line === null
        ? 'in the library, in a call that this line made'
        : fault.line === stopped.line
          ? 'here'
          : `at line ${fault.line}`;
    return `the program stopped ${where}: ${fault.words}. ${written}`;
  }
  if (stopped.reason === 'output') {
    return `the program was stopped here, as it wrote more than a run may. ${written}`;
  }
  return (
    `the program was stopped here: the page records at most ${stops.length.toLocaleString('en')} ` +
    `steps, and a loop that never ends would go on for ever. ${written}`
  );
}

// The sentence for step INDEX (from 0) of TRACE, whose program has the source LINES.
export function describeStep(trace, lines, index) {
  const stop = trace.stops[index];
  const next = trace.stops[index + 1];
  const frames = framesOf(trace);
  const here = frames[index].at(-1);
  const inCall = frames[index].length > 1 ? ` in \`${here.name}\`` : '';
  const start = `At line ${stop.line}${inCall}${localsNow(trace, index)}: `;
  const line = lineKind(lines[stop.line - 1]);
  if (!next && trace.stopped) return start + stoppedWords(trace);
  // A step into a call, or out of one.
  const after = next && frames[index + 1];
  if (after && (after.length !== frames[index].length || after.at(-1).id !== here.id)) {
    const writes = next.output.length > stop.output.length;
    const wrote = writes ? `it writes “${written(stop.output, next.output)}”, and ` : '';
    const nextLine = `line ${next.line}, ${code(lines, next.line)},`;
    const callee = after.at(-1);
    if (after.length > frames[index].length) {
      return `${start}${wrote}${code(lines, stop.line)} calls \`${callee.name}\`: ${nextLine} runs next, in that call.`;
    }
    const caller = after.length < frames[index].length ? after.at(-1) : after.at(-2);
    // What it returns, where it is a number, as a debugger's `finish` says it.
    const value = next.returned?.function === here.name ? ` ${next.returned.value}` : '';
    const back = `the call to \`${here.name}\` returns${value} to \`${caller.name}\``;
    if (after.length < frames[index].length) {
      return `${start}${wrote}${back}: ${nextLine} runs next.`;
    }
    return `${start}${wrote}${back}, which calls \`${callee.name}\` again: ${nextLine} runs next, in that call.`;
  }
  if (!next) {
    const lineCount = trace.output ? trace.output.split('\n').length - 1 : 0;
    const plural = lineCount === 1 ? 'line' : 'lines';
    // The last stop is main's return where the compiler gives main's closing brace no code.
    const ends = line.kind === 'return' ? `${code(lines, stop.line)} ends main` : 'main ends';
    return (
      `${start}${ends}. The program has written ${lineCount} ${plural}, and it exits ` +
      `with status ${trace.exitStatus}.`
    );
  }
  const there = `line ${next.line}, ${code(lines, next.line)},`;
  if (line.kind === 'if' || line.kind === 'while' || line.kind === 'do-while') {
    if (typeof stop.test === 'boolean') return start + afterTest(lines, stop, next, line);
    return start + unansweredTest(trace, lines, index, line);
  }
  if (line.kind === 'break') {
    return `${start}\`break\` leaves the loop at once, past its own test: ${there} runs next.`;
  }
  if (line.kind === 'continue') {
    return `${start}\`continue\` skips the rest of the body: ${there} runs next.`;
  }
  if (next.output.length > stop.output.length) {
    return `${start}it writes “${written(stop.output, next.output)}”; then ${there} runs.`;
  }
  const change = changes(trace, index);
  if (change) return `${start}${change}; then ${there} runs.`;
  // main ends once, at its closing brace, the next stop: its return only says with what status.
  // A call's return sets what the call gives back; main's, the exit status.
  if (line.kind === 'return' && inCall) {
    return `${start}${code(lines, stop.line)} sets what the call returns; then ${there} runs.`;
  }
  if (line.kind === 'return') {
    return `${start}${code(lines, stop.line)} sets the exit status to ${trace.exitStatus}; then ${there} runs.`;
  }
  return `${start}${code(lines, stop.line)} runs; then ${there} runs.`;
}

// The one loop of a program's source LINES, where it has exactly one and its body stands in
// braces: its kind (do, while or for), the line of its head and of its end, the line that asks
// its test (the head, or a do-while's end) with the condition, and for a for loop the step that
// it takes after each pass. Null otherwise.
const loopHead = /^\s*(do|while|for)\b/;
function loopOf(lines) {
  const heads = lines.flatMap((text, index) => {
    const head = loopHead.exec(text.replace(/\/\/.*/, ''));
    return head ? [{ kind: head[1], head: index + 1 }] : [];
  });
  if (heads.length !== 1) return null;
  const [loop] = heads;
  // The end of its body: the line of the brace that closes the one its head opens, counted
  // outside strings, characters and comments.
  let depth = 0;
  for (let line = loop.head; line <= lines.length && loop.end === undefined; line++) {
    const code = lines[line - 1]
      .replace(/\/\/.*/, '')
      .replace(/"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'/g, '""');
    if (line === loop.head && !code.includes('{')) return null;
    for (const character of code) {
      if (character === '{') depth++;
      if (character === '}' && --depth === 0) loop.end = line;
    }
  }
  if (loop.end === undefined) return null;
  if (loop.kind === 'do') {
    const tail = /^\s*\}\s*while\s*\((.*)\)\s*;\s*$/.exec(lines[loop.end - 1]);
    if (!tail) return null;
    return { ...loop, testLine: loop.end, condition: tail[1].trim() };
  }
  const head = lineKind(lines[loop.head - 1]);
  if (loop.kind === 'while') return { ...loop, testLine: loop.head, condition: head.condition };
  const parts = /^\s*for\s*\(([^;]*);([^;]*);(.*)\)\s*\{\s*$/.exec(lines[loop.head - 1]);
  if (!parts) return null;
  return {
    ...loop,
    testLine: loop.head,
    condition: parts[2].trim(),
    counter: /(\w+)\s*=[^=]/.exec(parts[1])?.[1] ?? null,
    step: parts[3].trim(),
  };
}

// The passes through the one loop of a program whose loop writes its line first thing on each
// pass, as the lesson's loops do: each pass begins at the step that writes its line. For each: the
// steps it spans, the counter as the line is written and once it has changed, and what each test
// found, in order, each with the step (at) where it happens. Null for a program that the table
// cannot tell truly so: one with no loop or more than one, a loop entered more than once, a line
// written in the loop but not first in its pass, or a pass that writes none.
export function passesOf(trace, lines) {
  const loop = loopOf(lines);
  if (!loop) return null;
  const { stops } = trace;
  const inLoop = (stop) => stop.line >= loop.head && stop.line <= loop.end;
  const from = stops.findIndex(inLoop);
  const to = stops.findLastIndex(inLoop);
  if (from === -1 || !stops.slice(from, to + 1).every(inLoop)) return null;
  const writes = (index) => stops[index + 1]?.output.length > stops[index].output.length;
  // The line that each pass writes: the first that writes in the loop.
  const passLine = stops.slice(from, to + 1).find((_, at) => writes(from + at))?.line;
  // The loop's steps as a word: T where its test is asked, W where a pass writes its line, X where
  // another line in the loop writes, and B for any other. Each pass is a W, then what else its
  // body does, then T, unless it leaves or a continue goes to a test that has no step of its own.
  const word = stops
    .slice(from, to + 1)
    .map((stop, at) => {
      if (writes(from + at)) return stop.line === passLine ? 'W' : 'X';
      return stop.line === loop.testLine ? 'T' : 'B';
    })
    .join('');
  if (!(loop.kind === 'do' ? /^(WB*T?)*$/ : /^T(WB*T?)*$/).test(word)) return null;
  // The counter: a for loop's own, or else the first local that its test names.
  const names = trace.locals.map(({ name }) => name);
  const counter =
    (names.includes(loop.counter) && loop.counter) ||
    names.find((name) => new RegExp(`\\b${name}\\b`).test(loop.condition)) ||
    counterOf(trace);
  const count = (stop) => valueAt(trace, stop, counter);
  const starts = [];
  for (let index = from; index <= to; index++) if (writes(index)) starts.push(index);
  return {
    counter,
    condition: loop.condition,
    passes: starts.map((first, number) => {
      const last = (starts[number + 1] ?? to + 1) - 1;
      const pass = { number: number + 1, first, last, written: count(stops[first]), changed: null };
      pass.tests = [];
      for (let index = first; index <= last; index++) {
        const stop = stops[index];
        const next = stops[index + 1];
        const atHead = loop.kind === 'for' && stop.line === loop.head;
        if (pass.changed === null && next && count(next) !== count(stop)) {
          const by = atHead ? loop.step : lines[stop.line - 1].trim().replace(/;$/, '');
          // A for loop's own counter leaves with the loop, after its last step.
          pass.changed = { by, value: count(next) ?? 'out of scope', at: index };
        }
        // A for loop's test is asked after its step, which its head's stop runs first, so what it
        // found is where control went: on into the body, or out of the loop.
        const found = atHead ? Boolean(next && inLoop(next)) : stop.test;
        if (typeof found === 'boolean' && next) {
          const line = atHead
            ? { kind: 'for', condition: loop.condition }
            : lineKind(lines[stop.line - 1]);
          pass.tests.push({ ...line, found, nextLine: lines[next.line - 1].trim(), at: index });
        }
      }
      return pass;
    }),
  };
}
