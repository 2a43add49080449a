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

// The learner's prediction, from the number of lines and the last line as typed: { lines, last },
// each null where nothing was said. "Nothing", or 0 lines, says that it prints no line at all.
export function readPrediction(linesTyped, lastTyped) {
  const lines = linesTyped.trim();
  const last = lastTyped.trim();
  const nothing = /^nothing\.?$/i.test(last);
  return {
    lines: nothing ? 0 : lines === '' ? null : Number(lines),
    last: nothing || lines === '0' ? '' : last === '' ? null : last,
  };
}

const plural = (count) => `${count} ${count === 1 ? 'line' : 'lines'}`;

// What the run printed and how it ended, beside what the learner predicted.
export function verdict(prediction, output, exitStatus) {
  const lines = output === '' ? [] : output.replace(/\n$/, '').split('\n');
  const last = lines.at(-1) ?? '';
  const printed =
    lines.length === 0
      ? 'It printed nothing'
      : `It printed ${plural(lines.length)}, the last “${last}”`;
  const ended = `${printed}, and ended with exit status ${exitStatus}.`;
  if (prediction.lines === null && prediction.last === null) return ended;
  const said = [];
  const held = [];
  if (prediction.lines !== null) {
    said.push(plural(prediction.lines));
    held.push(prediction.lines === lines.length);
  }
  if (prediction.last !== null) {
    said.push(prediction.last === '' ? 'no last line' : `the last “${prediction.last}”`);
    held.push(prediction.last === last);
  }
  const outcome = held.every(Boolean) ? 'Your prediction held.' : 'Your prediction did not hold.';
  return `You predicted ${said.join(', ')}. ${ended} ${outcome}`;
}
