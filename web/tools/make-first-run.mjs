// Writes the page's start-up script, which the page carries inside itself: the program's runtime,
// then the page's first-run logic with the part of the program's .wasm that a run reaches written
// into it in base64, so that the first run needs nothing fetched. Base64 is the shortest text
// for the tab's parser to read through, and it decodes in one call.
//   node make-first-run.mjs RUNTIME.js PART.wasm FIRST-RUN.min.js OUTPUT.js
import { readFileSync, writeFileSync } from 'node:fs';

const [runtime, part, firstRun, output] = process.argv.slice(2);
const base64 = readFileSync(part).toString('base64');
// The logic comes minified, without the comments that are for the reader of first-run.js.
const logic = readFileSync(firstRun, 'utf8');
if (!logic.includes('@PROGRAM_BASE64@')) {
  throw new Error(`${firstRun} has no @PROGRAM_BASE64@ to put the program in`);
}
const script = `${readFileSync(runtime, 'utf8').trim()}\n${logic.replace('@PROGRAM_BASE64@', () => base64)}`;
// In the page, the parser would end the script early at a "</script", or read on past its end
// after a "<!--".
if (/<\/script|<!--/i.test(script))
  throw new Error('the start-up script would not stand in a page');
writeFileSync(output, script);
