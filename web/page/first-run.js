// Runs the program as the page loads, and shows what it writes. This script stands in the page
// itself, near the end of its body, and holds the part of the program's machine code that a run
// of it reaches: so the program is compiled and run here and then, with nothing to fetch, and
// the page's first frame already shows the six lines and the exit status. The rest of the
// program's code is fetched only when it is needed. The lesson's controls (lesson.js) run the
// same compiled modules afresh, from "Run it again".
{
  const output = document.getElementById('output');
  const status = document.getElementById('status');

  // The build writes the part of the program's .wasm that a run reaches here, in base64.
  const programBase64 = '@PROGRAM_BASE64@';
  const decode = (text) =>
    Uint8Array.fromBase64?.(text) ?? Uint8Array.from(atob(text), (char) => char.charCodeAt(0));

  // What a run throws when it calls into the rest of the program before the rest is there.
  const restNeeded = new Error('The program needs the rest of its code.');
  // The rest of the program's code, compiled once it has been asked for; a failed load is tried
  // afresh the next time.
  let rest = null;
  const loadRest = () => {
    rest ??= fetch('early-exit-rest.wasm')
      .then((response) => {
        if (!response.ok) throw new Error(`early-exit-rest.wasm: ${response.status}`);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
    rest.catch(() => {
      rest = null;
    });
    return rest;
  };

  // Runs the program once, to its end, from the compiled modules: a fresh instance each time,
  // with its own memory. Returns once main has returned and its status has been reported.
  const runProgram = (module, restModule, { print, printErr = console.error, onExit }) =>
    createEarlyExit({ wasm: module, rest: restModule, restNeeded, print, printErr, onExit });

  const cannotLoad = (error) => {
    output.textContent = '';
    status.textContent = `The program could not be loaded: ${error?.message ?? error}`;
  };

  const showRun = (module, restModule = null) => {
    output.textContent = '';
    runProgram(module, restModule, {
      print: (line) => output.append(line + '\n'),
      onExit: (exitStatus) => {
        status.textContent = `The program ended with exit status ${exitStatus}.`;
        // The newest line in view, where the box is too short for all six.
        output.scrollTop = output.scrollHeight;
      },
    });
  };

  try {
    // Compiled at once, on the main thread: a compile on another thread would answer only in a
    // later task, after the first frame.
    const module = new WebAssembly.Module(decode(programBase64));
    try {
      showRun(module);
    } catch (error) {
      if (error !== restNeeded) throw error;
      // This run went beyond the part in the page: it starts again once the rest is here.
      output.textContent = '';
      status.textContent = 'Loading the rest of the program…';
      loadRest()
        .then((restModule) => showRun(module, restModule))
        .catch(cannotLoad);
    }
    // For the page's other parts, which load later and run the program again from the same
    // compiled modules. Those runs can wait, so each has the whole program.
    window.earlyExit = {
      run: (handlers) => loadRest().then((restModule) => runProgram(module, restModule, handlers)),
    };
  } catch (error) {
    cannotLoad(error);
  }
}
