// Compiles the learner's program with Clang and LLD, themselves WebAssembly, away from the page.
// The compiler is fetched on the first compile, and kept in this worker for the next ones.
import { commands } from './compiler/bundle.js';
import { compileCommand, titleFiles } from './compile-options.js';

// The title stand-in that the program is linked with.
const title = Promise.all(
  titleFiles.map((name) =>
    fetch(new URL(`sources/${name}`, new URL('.', import.meta.url))).then((response) =>
      response.ok ? response.text() : Promise.reject(new Error(`${name}: ${response.status}`)),
    ),
  ),
).then((texts) => Object.fromEntries(titleFiles.map((name, index) => [name, texts[index]])));

// Called without arguments, the compiler only fetches its files; it reports its progress then.
let compilerFetched = null;
function fetchCompiler() {
  compilerFetched ??= commands['clang++'](
    null,
    {},
    {
      fetchProgress: ({ totalLength, doneLength }) =>
        postMessage({ kind: 'progress', done: doneLength, total: totalLength }),
    },
  ).catch((error) => {
    compilerFetched = null;
    throw new Error(`the compiler could not be fetched (${error.message ?? error})`);
  });
  return compilerFetched;
}

async function compile(source) {
  const standIn = await title;
  await fetchCompiler();
  const { args, files, output } = compileCommand(source, standIn);
  const decoders = [new TextDecoder(), new TextDecoder()];
  const report = (decoder) => (bytes) =>
    bytes && postMessage({ kind: 'diagnostics', text: decoder.decode(bytes, { stream: true }) });
  const result = await commands['clang++'](args, files, {
    stdout: report(decoders[0]),
    stderr: report(decoders[1]),
  });
  return result[output];
}

onmessage = ({ data: { source } }) => {
  compile(source).then(
    (wasm) => postMessage({ kind: 'compiled', wasm }, [wasm.buffer]),
    // Clang ends with a nonzero status when the program does not compile, once it has said why.
    (error) =>
      postMessage({ kind: 'failed', message: error.code === undefined ? error.message : null }),
  );
};
