// The title stand-in that the page compiles with a learner's program, for WASI: compiled here by
// the page's own compiler and run under the page's own WASI, it hands the page the title, byte
// for byte, and reports whether the page set it.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runProgram } from '../web/workers/wasi.js';
import { commands } from './in-tab-compiler.mjs';

const projectDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const titleDir = join(projectDir, 'console_title');

// Exits 0 when the call reports that it set the title, 1 when it reports that it did not, and 2
// when a null title is reported as set.
const probe = `#include "console_title.h"
int main()
{
    if (SetConsoleTitleA(nullptr) != 0) {
        return 2;
    }
    return SetConsoleTitleA("earlyexit.test: caf\\u00e9") != 0 ? 0 : 1;
}
`;

let program;
before(async () => {
  const files = {
    'probe.cpp': probe,
    console_title: {
      'console_title.h': readFileSync(join(titleDir, 'console_title.h'), 'utf8'),
      'console_title_wasi.cpp': readFileSync(join(titleDir, 'console_title_wasi.cpp'), 'utf8'),
    },
  };
  const args = ['-std=c++17', '-Wall', '-Wextra', '-fno-exceptions', '-Iconsole_title'];
  const built = await commands['clang++'](
    [...args, 'probe.cpp', 'console_title/console_title_wasi.cpp', '-o', 'probe.wasm'],
    files,
    { fetchProgress: () => {} },
  );
  program = new WebAssembly.Module(built['probe.wasm']);
});

// Runs the probe with a page whose title call answers `pageSetsIt`; resolves to the status and
// the titles the page was asked to set.
function runWithPage(pageSetsIt) {
  const asked = [];
  const { status } = runProgram(program, {
    write: () => {},
    setTitle: (title) => {
      asked.push(title);
      return pageSetsIt;
    },
    maxLines: 10,
    maxBytes: 1024,
  });
  return { status, asked };
}

test('with a page that sets the title, the call says it set it, and the page has the text', () => {
  assert.deepEqual(runWithPage(true), { status: 0, asked: ['earlyexit.test: café'] });
});

test('with no page to set it, the call says it did not', () => {
  assert.deepEqual(runWithPage(false), { status: 1, asked: ['earlyexit.test: café'] });
});
