// The tab's way of compiling (compileInSteps in compile-options.js), under Node, by the same
// compiler and with the parts that the build prepared in the site's compiler/ folder: a program
// that begins with the lines of the original's preamble is compiled with the header made from
// them, which changes nothing of what it compiles to or of what Clang says of it; any other program
// is compiled as without it; a header made by another build is never used; and the header is the
// same, byte for byte, each time it is made.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { siteDir, sourceDir, variantNames } from './site-files.mjs';
import { recordTrace } from '../web/workers/stepping/record-trace.js';
import { SECTION, readSections } from '../web/workers/stepping/wasm-module.js';
import { runProgram } from '../web/workers/wasi.js';
import {
  checkFiles,
  compileCommand,
  headerSourceOf,
  preambleName,
  preambleOf,
  stepFiles,
} from '../web/workers/compile-options.js';
import { commands, compileInNode } from './in-tab-compiler.mjs';

const node = await compileInNode();
const { compileAsTheTab, makePreamble, preparedParts, runTool, version } = node;

const compilerFolder = join(siteDir, 'compiler');
const titleFolder = join(sourceDir, 'console_title');
const mainSource = readFileSync(join(sourceDir, 'src', 'main.cpp'), 'utf8');
const header = readFileSync(join(titleFolder, 'console_title.h'), 'utf8');
const parts = await preparedParts(compilerFolder, mainSource, titleFolder);
const withoutPreamble = { ...parts, preamble: null };
const expected = (name) =>
  readFileSync(
    name === 'early-exit'
      ? join(sourceDir, 'tests', 'expected-output.txt')
      : join(sourceDir, 'variants', `${name}.txt`),
    'utf8',
  );

// src/main.cpp with variants/NAME.patch applied, as the build applies it.
function variantSource(name) {
  const work = mkdtempSync(join(tmpdir(), 'variant-'));
  try {
    writeFileSync(join(work, 'main.cpp'), mainSource);
    execFileSync('git', ['apply', '-p2', join(sourceDir, 'variants', `${name}.patch`)], {
      cwd: work,
      env: { ...process.env, GIT_CEILING_DIRECTORIES: tmpdir() },
    });
    return readFileSync(join(work, 'main.cpp'), 'utf8');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// How the compiled program runs: its exit status, what it writes to standard output, and the
// titles it sets.
function runOf(wasm) {
  let text = '';
  const titles = [];
  const decoder = new TextDecoder();
  const { status } = runProgram(new WebAssembly.Module(wasm), {
    write: (fd, bytes) => {
      if (fd === 1) text += decoder.decode(bytes, { stream: true });
    },
    setTitle: (title) => titles.push(title),
    maxLines: 100,
    maxBytes: 10_000,
  });
  return { status, text, titles };
}
const ranAs = (name) => ({ status: 0, text: expected(name), titles: ['earlyexit.test'] });

const firstError = (messages) => messages.split('\n').find((line) => / error: /.test(line));

test('the preamble is the lines of src/main.cpp up to its first line of code', () => {
  assert.ok(parts.preamble, `the site has no ${stepFiles.preamble} that the tab would name`);
  assert.equal(parts.preamble.text, mainSource.slice(0, mainSource.indexOf('\nusing ')));
  assert.match(parts.preamble.text, /#include <iostream>\n$/);
});

test('a preamble ends where a header could not stand for it', () => {
  const cases = [
    ['code first', 'int x;\n#include <a>\n', ''],
    ['comments and blank lines at its end', '#include <a>\n// b\n\nint x;\n', '#include <a>\n'],
    [
      'a conditional still open',
      '#include <a>\n#ifdef B\n#include <c>\nint x;\n#endif\n',
      '#include <a>\n',
    ],
    ['a #pragma', '#include <a>\n#pragma once\n#include <b>\nint x;\n', '#include <a>\n'],
    [
      'a comment that spans lines',
      '/* a\nint x; */\n#include <b>\nint y;\n',
      '/* a\nint x; */\n#include <b>\n',
    ],
    ['a continued line', '#define A \\\n  1\nint x;\n', '#define A \\\n  1\n'],
    ['a last line without its end', '#include <a>\n#include <b>', '#include <a>\n'],
  ];
  for (const [what, source, preamble] of cases) assert.equal(preambleOf(source), preamble, what);
});

test('a block of includes alone is made into a header from its includes, one to a line', () => {
  const cases = [
    ['includes alone', '#include <a>\n#include <b>\n', '#include <a>\n#include <b>\n', [1, 2]],
    [
      'comments and blank lines between them',
      '// Sums.\n\n#include <a>  // for a\n/* b,\n   then c */ #include <b>\n',
      '#include <a>\n#include <b>\n',
      [3, 5],
    ],
    ['spaces in a directive', '  #  include "c.h"\n', '#  include "c.h"\n', [1]],
    // Clang may show a macro's line, or a conditional's, as written: such a block is its own.
    ['a macro', '// m\n#define A 1\n#include <a>\n', '// m\n#define A 1\n#include <a>\n', null],
    ['a conditional', '#ifdef A\n#include <a>\n#endif\n', '#ifdef A\n#include <a>\n#endif\n', null],
  ];
  for (const [what, block, text, lines] of cases) {
    assert.deepEqual(headerSourceOf(`${block}int main() {}\n`), { block, text, lines }, what);
  }
});

describe('a program that begins with the preamble', () => {
  for (const name of ['early-exit', ...variantNames()]) {
    test(`${name} prints what it should, compiled to the same bytes as without it`, async () => {
      const source = name === 'early-exit' ? mainSource : variantSource(name);
      const compiled = await compileAsTheTab(source, parts);
      assert.equal(compiled.withPreamble, true);
      assert.equal(compiled.messages, '');
      assert.deepEqual(runOf(compiled.wasm), ranAs(name));
      const plain = await compileAsTheTab(source, withoutPreamble);
      assert.ok(Buffer.from(compiled.wasm).equals(Buffer.from(plain.wasm)), 'the bytes differ');
    });
  }

  // Errors in a header of the preamble: one in libc++, reached through <iostream>, with its
  // include stack, and a note in the stand-in's header.
  test("Clang's messages read as they do without it", async () => {
    const source = mainSource.replace(
      '    return 0;',
      '    struct S {};\n    basic_string<S> s;\n    s += S{};\n    SetConsoleTitleA(1);\n    return 0;',
    );
    const compiled = await compileAsTheTab(source, parts);
    assert.equal(compiled.withPreamble, true);
    assert.equal(compiled.wasm, null);
    assert.match(compiled.messages, /^In file included from src\/main\.cpp:11:$/m);
    assert.match(compiled.messages, /^console_title\/console_title\.h:\d+:\d+: note: /m);
    assert.equal(compiled.messages, (await compileAsTheTab(source, withoutPreamble)).messages);
  });
});

// A preamble that the tab makes, for the lines of includes that begin a learner's program, or for
// a program to step through: the program compiles to the same module with it as without, with the
// same messages on the same lines, and a name that it uses without its include is still unknown.
describe('a preamble made in the tab changes nothing', () => {
  const body = (uses) =>
    `using namespace std;\n\nint main()\n{\n    int unused = 0;\n    ${uses}\n    return 0;\n}\n`;
  for (const [includes, uses, written] of [
    [
      '#include <iostream>\n#include <string>\n#include <vector>\n',
      'vector<int> v(3, 4);\n    string word = "ab";\n    cout << word << " " << v[2] << endl;',
      'ab 4\n',
    ],
    ['#include <iostream>\n', 'cout << 5 << endl;', '5\n'],
    // <map> is not among the includes: map is unknown, with the header as without it.
    ['#include <iostream>\n', 'map<int, int> squares;\n    cout << squares.size() << endl;', null],
  ]) {
    const shown = includes.trim().replaceAll('\n', ' ');
    test(`a program that begins ${shown} and uses ${uses.split(/\W/)[0]}`, async () => {
      const source = includes + body(uses);
      const preamble = await makePreamble(parts, includes);
      const compiled = await compileAsTheTab(source, { ...parts, preamble });
      const plain = await compileAsTheTab(source, withoutPreamble);
      assert.equal(compiled.withPreamble, true);
      assert.equal(compiled.messages, plain.messages);
      if (written === null) {
        assert.equal(compiled.wasm, null);
        assert.match(
          firstError(plain.messages),
          /no template named 'map'|undeclared identifier 'map'/,
        );
      } else {
        const line = includes.split('\n').length + 4;
        assert.match(
          plain.messages,
          new RegExp(`src/main\\.cpp:${line}:9: warning: unused variable`),
        );
        assert.ok(Buffer.from(compiled.wasm).equals(Buffer.from(plain.wasm)), 'the bytes differ');
        assert.equal(runOf(compiled.wasm).text, written);
      }
    });
  }

  // Includes with comments and blank lines between them, each program's own, find one header,
  // which is made from their includes alone; Clang's messages still name each program's own lines
  // ("In file included from src/main.cpp:4:"). Other includes, or the same in another order, are
  // another header's.
  test('the same includes among other comments and blank lines share a header', async () => {
    const uses = 'struct S {};\n    basic_string<S> s;\n    s += S{};';
    const preamble = await makePreamble(parts, '#include <iostream>\n#include <string>\n');
    for (const includes of [
      '// Words.\n\n#include <iostream> // cout\n\n#include <string>\n',
      '/* Words,\n   and more. */\n#include <iostream>\n#include <string>  /* s */\n',
    ]) {
      const source = includes + body(uses);
      const compiled = await compileAsTheTab(source, { ...parts, preamble });
      const plain = await compileAsTheTab(source, withoutPreamble);
      assert.equal(compiled.withPreamble, true);
      assert.match(plain.messages, /^In file included from src\/main\.cpp:[34]:$/m);
      assert.equal(compiled.messages, plain.messages);
    }
    const working = '// Words.\n#include <iostream>\n\n#include <string>\n' + body('cout << 1;');
    const compiled = await compileAsTheTab(working, { ...parts, preamble });
    assert.equal(compiled.withPreamble, true);
    const plain = await compileAsTheTab(working, withoutPreamble);
    assert.equal(compiled.messages, plain.messages);
    assert.ok(Buffer.from(compiled.wasm).equals(Buffer.from(plain.wasm)), 'the bytes differ');
    for (const other of ['#include <string>\n#include <iostream>\n', '#include <iostream>\n']) {
      const elsewhere = await compileAsTheTab(other + body('cout << 1;'), { ...parts, preamble });
      assert.equal(elsewhere.withPreamble, false, other);
    }
  });

  // Stepped through, a program compiled with its preamble has the same code, and the recorder
  // steps through it as without: the debug information that the header holds stands in for the
  // same types (less of it, for what the header's own entries say once).
  const codeOf = (wasm) =>
    readSections(wasm)
      .filter(({ id }) => id !== SECTION.custom)
      .map(({ start, end }) => Buffer.from(wasm.subarray(start, end)).toString('hex'));
  for (const [name, source] of [
    ['the program', mainSource],
    [
      'a program with comments among its includes',
      `// Squares.\n\n#include <iostream> // cout\n${body('cout << unused * unused << endl;')}`,
    ],
    ...['string-and-array', 'values-of-every-kind'].map((fixture) => [
      fixture,
      readFileSync(join(sourceDir, 'tests', 'fixtures', 'stepping', `${fixture}.cpp`), 'utf8'),
    ]),
  ]) {
    test(`${name}, stepped through with its own, steps as without it`, async () => {
      const preamble = await makePreamble(parts, preambleOf(source), { debug: true });
      // A preamble made for a run does not stand in for one made to step through, nor the other
      // way round.
      if (source === mainSource) {
        assert.equal((await compileAsTheTab(source, parts, { debug: true })).withPreamble, false);
        assert.equal((await compileAsTheTab(source, { ...parts, preamble })).withPreamble, false);
      }
      const compiled = await compileAsTheTab(source, { ...parts, preamble }, { debug: true });
      const plain = await compileAsTheTab(source, withoutPreamble, { debug: true });
      assert.equal(compiled.withPreamble, true);
      assert.equal(compiled.messages, plain.messages);
      assert.deepEqual(codeOf(compiled.wasm), codeOf(plain.wasm), 'the code differs');
      assert.deepEqual(recordTrace(compiled.wasm, { source }), recordTrace(plain.wasm, { source }));
    });
  }
});

describe('any other program is compiled as without it', () => {
  test('one without #include <iostream> that uses cout fails at cout', async () => {
    const source = mainSource.replace('#include <iostream>\n', '');
    const compiled = await compileAsTheTab(source, parts);
    assert.equal(compiled.withPreamble, false);
    assert.match(firstError(compiled.messages), /error: use of undeclared identifier 'cout'/);
    assert.equal(
      firstError(compiled.messages),
      firstError((await compileAsTheTab(source, withoutPreamble)).messages),
    );
  });

  test('one with a line above the includes compiles and runs', async () => {
    const compiled = await compileAsTheTab(`// edited\n${mainSource}`, parts);
    assert.equal(compiled.withPreamble, false);
    assert.deepEqual(runOf(compiled.wasm), ranAs('early-exit'));
  });

  // The recorder (tools/record-program.mjs) compiles with the driver; a program to step through
  // compiled in the tab must be the same module.
  test('one to step through, which is the module that the driver makes', async () => {
    const compiled = await compileAsTheTab(mainSource, parts, { debug: true });
    assert.equal(compiled.withPreamble, false);
    const { args, files, output } = compileCommand(mainSource, parts.title, { debug: true });
    const driven = await commands['clang++'](args, files, { stderr: () => {} });
    assert.ok(Buffer.from(compiled.wasm).equals(Buffer.from(driven[output])), 'the bytes differ');
  });
});

// The header, made as the build makes it, from the preamble and a stand-in's header.
async function makeHeader(standInHeader) {
  const made = await runTool(parts.steps.preamble[0], {
    src: { 'main-preamble.h': headerSourceOf(mainSource).text },
    console_title: { 'console_title.h': standInHeader },
    ...checkFiles,
  });
  assert.equal(made.status, 0, made.messages);
  return made.files[stepFiles.preamble];
}

test('the header is the same, byte for byte, made again', async () => {
  assert.ok(Buffer.from(await makeHeader(header)).equals(Buffer.from(parts.preamble.header)));
});

// Another build's stand-in header, of the same size, which Clang, seeing no file times in the
// tab, would take for this one: in it, the program's title call sets another title.
test('a header made by another build is never used', async () => {
  const other = '#define SetConsoleTitleA(title) SetConsoleTitleA("stale")';
  // A comment below the call's declaration, which the macro must not reach.
  const line = header
    .split('\n')
    .filter((text) => text.startsWith('//') && text.length >= other.length)
    .at(-1);
  assert.ok(header.indexOf(line) > header.indexOf('SetConsoleTitleA('));
  const otherHeader = header.replace(line, other.padEnd(line.length));
  const folder = mkdtempSync(join(tmpdir(), 'compiler-'));
  try {
    for (const file of readdirSync(compilerFolder).filter((file) => !file.endsWith('.pch'))) {
      if (/\.(json|o)$/.test(file)) cpSync(join(compilerFolder, file), join(folder, file));
    }
    const otherName = await preambleName({
      compiler: version,
      preamble: headerSourceOf(mainSource).text,
      header: otherHeader,
    });
    writeFileSync(join(folder, otherName), await makeHeader(otherHeader));
    const found = await preparedParts(folder, mainSource, titleFolder);
    const compiled = await compileAsTheTab(mainSource, found);
    assert.deepEqual(runOf(compiled.wasm), ranAs('early-exit'));
    assert.equal(compiled.withPreamble, false);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
