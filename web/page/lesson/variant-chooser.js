// Choosing a variant, predicting what it prints, and telling the learner whether the prediction
// held. What the page knows of each variant (its idea, its change, its source, its program) and
// every trace are files of the site, made by the build and fetched the first time they are needed.

const fetched = new Map();

// The file at URL, read by READ from its response, fetched once; a failed fetch is tried afresh
// next time.
function fetchOnce(url, read) {
  if (!fetched.has(url)) {
    const loading = fetch(url).then((response) =>
      response.ok ? read(response) : Promise.reject(new Error(`${url}: ${response.status}`)),
    );
    loading.catch(() => fetched.delete(url));
    fetched.set(url, loading);
  }
  return fetched.get(url);
}
const fetchJson = (url) => fetchOnce(url, (response) => response.json());

// The program of the variant NAME, a WASI module, compiled as it streams in. A host that does not
// say that a .wasm is WebAssembly gets it compiled once it has all come.
export const programOf = (name) =>
  fetchOnce(`programs/${name}.wasm`, (response) =>
    WebAssembly.compileStreaming(response.clone()).catch(async () =>
      WebAssembly.compile(await response.arrayBuffer()),
    ),
  );

// The trace of the program NAME ('' for the program itself), as gdb recorded it.
export const traceOf = (name) => fetchJson(`traces/${name || 'early-exit'}.json`);

// What the page shows of the variant NAME: { name, idea, change, source }.
export const variantData = (name) => fetchJson(`variants/${name}.json`);

// The comments that a variant's patch writes tell what the variant prints, so until it has been
// run they stand folded: each comment block that holds a line the patch adds keeps its lines, so
// that every line keeps its number, but says only that it is there. Returns the source and the
// change with those blocks folded, and the numbers of the source's folded lines.
const isComment = (line) => /^\s*\/\//.test(line);
const folded = (line, first) =>
  line.replace(/\/\/.*/, first ? '// (A comment on what it prints, shown once it has run.)' : '//');
export function foldAnswers({ source, change }) {
  const lines = source.split('\n');
  const changeLines = change.split('\n');
  // The number, in the patched source, of each line of the change that stands in it.
  const numbers = [];
  let number = 0;
  for (const line of changeLines) {
    const hunk = /^@@ -\d+(?:,\d+)? \+(\d+)/.exec(line);
    if (hunk) number = Number(hunk[1]);
    numbers.push(!hunk && !line.startsWith('-') && line !== '' ? number++ : null);
  }
  const foldedLines = new Set();
  changeLines.forEach((line, index) => {
    if (!line.startsWith('+') || !isComment(line.slice(1))) return;
    let start = numbers[index];
    let end = start;
    while (start > 1 && isComment(lines[start - 2])) start--;
    while (end < lines.length && isComment(lines[end])) end++;
    for (let at = start; at <= end; at++) foldedLines.add(at);
  });
  const fold = (line, at) => (foldedLines.has(at) ? folded(line, !foldedLines.has(at - 1)) : line);
  return {
    source: lines.map((line, index) => fold(line, index + 1)).join('\n'),
    change: changeLines
      .map((line, index) => (numbers[index] === null ? line : fold(line, numbers[index])))
      .join('\n'),
    lines: [...foldedLines],
  };
}

// The learner's prediction as typed, each half trimmed of the spaces around it: { lines, last },
// each null where nothing was typed. Neither half is read into the other: a count and a last
// line that disagree are each held against what ran.
export function readPrediction(linesTyped, lastTyped) {
  const typed = (text) => text.trim() || null;
  return { lines: typed(linesTyped), last: typed(lastTyped) };
}

const plural = (count) => `${count} ${count === 1 ? 'line' : 'lines'}`;
// "Nothing", as the last line, says that no line is printed at all.
const saysNothing = (last) => /^nothing\.?$/i.test(last);

// What the run printed and how it ended, beside what the learner predicted, in the learner's own
// words. A count that is not a whole number is said back, and not judged.
export function verdict(prediction, output, exitStatus) {
  const lines = output === '' ? [] : output.replace(/\n$/, '').split('\n');
  const last = lines.at(-1) ?? '';
  const printed =
    lines.length === 0
      ? 'It printed nothing'
      : `It printed ${plural(lines.length)}, the last “${last}”`;
  const ended = `${printed}, and ended with exit status ${exitStatus}.`;
  const said = [];
  const held = [];
  let unjudged = null;
  if (prediction.lines !== null) {
    if (/^[0-9]+$/.test(prediction.lines)) {
      const count = Number(prediction.lines);
      said.push(plural(count));
      held.push(count === lines.length);
    } else {
      unjudged = `“${prediction.lines}” is not a number of lines, so it is not judged.`;
    }
  }
  if (prediction.last !== null) {
    if (saysNothing(prediction.last)) {
      said.push(`“${prediction.last}” for its last line`);
      held.push(lines.length === 0);
    } else {
      said.push(`the last “${prediction.last}”`);
      held.push(prediction.last === last);
    }
  }
  const words = said.length ? [`You predicted ${said.join(', ')}.`, ended] : [ended];
  if (unjudged) words.push(unjudged);
  if (held.length) {
    words.push(held.every(Boolean) ? 'Your prediction held.' : 'Your prediction did not hold.');
  }
  return words.join(' ');
}
