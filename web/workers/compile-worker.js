// Compiles the learner's program with Clang and LLD, themselves WebAssembly, away from the page.
// The compiler is fetched on the first compile, and kept in this worker for the next ones.
import { commands } from './compiler/bundle.js';

// The project's build options, where WASI allows them; WASI has no exceptions to throw.
const options = ['-std=c++17', '-Wall', '-Wextra', '-fno-exceptions', '-O2'];

// The title stand-in that the program is linked with, as the native builds link theirs.
const titleFiles = Promise.all(
  ['console_title.h', 'console_title_wasi.cpp'].map((name) =>
    fetch(new URL(`sources/${name}`, new URL('.', import.meta.url))).then((response) =>
      response.ok ? response.text() : Promise.reject(new Error(`${name}: ${response.status}`)),
    ),
  ),
);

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
  const [header, standIn] = await titleFiles;
  await fetchCompiler();
  const files = {
    src: { 'main.cpp': source },
    console_title: { 'console_title.h': header, 'console_title_wasi.cpp': standIn },
  };
  const decoders = [new TextDecoder(), new TextDecoder()];
  const report = (decoder) => (bytes) =>
    bytes && postMessage({ kind: 'diagnostics', text: decoder.decode(bytes, { stream: true }) });
  const args = [
    ...options,
    '-Iconsole_title',
    'src/main.cpp',
    'console_title/console_title_wasi.cpp',
    '-o',
    'program.wasm',
  ];
  const result = await commands['clang++'](args, files, {
    stdout: report(decoders[0]),
    stderr: report(decoders[1]),
  });
  return result['program.wasm'];
}

onmessage = ({ data: { source } }) => {
  compile(source).then(
    (wasm) => postMessage({ kind: 'compiled', wasm }, [wasm.buffer]),
    // Clang ends with a nonzero status when the program does not compile, once it has said why.
    (error) =>
      postMessage({ kind: 'failed', message: error.code === undefined ? error.message : null }),
  );
};
