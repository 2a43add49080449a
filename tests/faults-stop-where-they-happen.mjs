// A learner's program that does something C++ leaves undefined, or stops itself, stops there,
// named in words at its line, the same whether it is compiled to run or to be stepped through:
// each program of fixtures/faults, compiled in the tab's way both times, is run as "Compile and
// run" runs it and recorded as "Step through it" records it. Each says on its last line where it
// stops and why ("// Stops at line 8: divide-by-zero."), the line of main's that made the call
// it stopped in, where it did ("..., in a call from line 12."), and where its trace's last step
// stands, where that is not the line it stops at ("..., its last step at line 7."); or that it
// ends.
// (On its last line, so that the lines that begin it are the includes, which most share.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { siteDir, sourceDir } from './site-files.mjs';
import { Fault } from '../web/workers/checks.js';
import { findFault } from '../web/workers/faults/find-fault.js';
import { recordTrace } from '../web/workers/stepping/record-trace.js';
import { runProgram } from '../web/workers/wasi.js';
import { compileInNode } from './in-tab-compiler.mjs';

const node = await compileInNode();
const { compileAsTheTab, preparedParts } = node;

const fixtures = join(sourceDir, 'tests', 'fixtures', 'faults');
const mainSource = readFileSync(join(sourceDir, 'src', 'main.cpp'), 'utf8');
const parts = await preparedParts(
  join(siteDir, 'compiler'),
  mainSource,
  join(sourceDir, 'console_title'),
);

// What a fixture says of itself: { line, kind, from } where it stops, or { status } where it ends.
function expectationOf(source) {
  const first = source.trimEnd().split('\n').at(-1);
  const stops =
    /^\/\/ Stops at line (\d+): ([\w-]+)(?:, in a call from line (\d+))?(?:, its last step at line (\d+))?\.$/.exec(
      first,
    );
  if (stops) {
    const [, line, kind, from = line, last = line] = stops;
    return { line: Number(line), kind, from: Number(from), last: Number(last) };
  }
  const ends = /^\/\/ Ends with exit status (\d+)\.$/.exec(first);
  assert.ok(ends, `the fixture's last line says where it stops or how it ends: ${first}`);
  return { status: Number(ends[1]) };
}

// Runs WASM as the run worker does: { output (what it wrote to standard output), status, fault }.
function run(wasm) {
  const decoder = new TextDecoder();
  let output = '';
  try {
    const { status } = runProgram(new WebAssembly.Module(wasm), {
      write: (fd, bytes) => {
        if (fd === 1) output += decoder.decode(bytes, { stream: true });
      },
      maxLines: 10000,
      maxBytes: 1024 * 1024,
    });
    return { output, status, fault: null };
  } catch (error) {
    const fault = error instanceof Fault ? error : findFault(error, wasm);
    return { output, status: null, fault };
  }
}

// Words of the engine's, which say nothing of what the program did.
const engineWords = /unreachable|RuntimeError|memory access|out of bounds|wasm|trap/i;

for (const name of readdirSync(fixtures).filter((file) => file.endsWith('.cpp'))) {
  test(`${name.replace(/\.cpp$/, '')} ends the same run and stepped, where it says`, async () => {
    const source = readFileSync(join(fixtures, name), 'utf8');
    const expected = expectationOf(source);
    const compiled = await compileAsTheTab(source, parts);
    const toStep = await compileAsTheTab(source, parts, { debug: true });
    assert.ok(compiled.wasm && toStep.wasm, compiled.messages + toStep.messages);
    const ran = run(compiled.wasm);
    const trace = recordTrace(toStep.wasm, { source });

    assert.equal(trace.output, ran.output, 'the same output, run and stepped');
    if (expected.status !== undefined) {
      assert.equal(ran.fault, null);
      assert.equal(ran.status, expected.status);
      assert.equal(trace.exitStatus, expected.status);
      return;
    }
    assert.ok(ran.fault, `the run stops at a fault, where it ended with status ${ran.status}`);
    assert.deepEqual(
      { kind: ran.fault.kind, line: ran.fault.line },
      { kind: expected.kind, line: expected.line },
      'the run names the fault and its line',
    );
    const { stopped } = trace;
    assert.equal(stopped?.reason, 'fault');
    assert.deepEqual(
      { kind: stopped.fault.kind, line: stopped.fault.line, words: stopped.fault.words },
      { kind: ran.fault.kind, line: ran.fault.line, words: ran.fault.words },
      'stepping names the same fault, at the same line, in the same words',
    );
    assert.equal(trace.stops.at(-1).line, expected.last, "the trace's last step");
    assert.equal(stopped.line, expected.last);
    // main's line at the last step: that of its call, where it made one.
    let calls = [];
    for (const stop of trace.stops)
      calls = [...calls.slice(0, stop.kept ?? 0), ...(stop.calls ?? [])];
    assert.equal(calls[0]?.from ?? trace.stops.at(-1).line, expected.from, "main's line");
    assert.doesNotMatch(ran.fault.words, engineWords);
  });
}
