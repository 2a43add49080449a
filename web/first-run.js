// Runs the program as the page loads, and shows what it writes. The page loads this script at the
// end of its body, and its parser waits for it: the program's machine code is in the script
// itself, so it is compiled and run here and then, and the page's first frame already shows the
// six lines and the exit status. The lesson's controls (lesson.js) run the same compiled module
// afresh, from "Run it again".
{
  const output = document.getElementById('output');
  const status = document.getElementById('status');

  // The build writes the program's .wasm here, in hex.
  const programHex = '@PROGRAM_HEX@';

  const decode = (hex) => {
    if (Uint8Array.fromHex) return Uint8Array.fromHex(hex);
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
    return bytes;
  };

  // Runs the program once, to its end, from the compiled module: a fresh instance each time,
  // with its own memory. Returns once main has returned and its status has been reported.
  const runProgram = (module, { print, printErr = console.error, onExit }) =>
    createEarlyExit({ wasm: module, print, printErr, onExit });

  const cannotLoad = (error) => {
    output.textContent = '';
    status.textContent = `The program could not be loaded: ${error}`;
  };

  const showRun = (module) => {
    output.textContent = '';
    runProgram(module, {
      print: (line) => output.append(line + '\n'),
      onExit: (exitStatus) => {
        status.textContent = `The program ended with exit status ${exitStatus}.`;
      },
    });
  };

  try {
    // Compiled at once, on the main thread: a compile on another thread would answer only in a
    // later task, after the first frame.
    const module = new WebAssembly.Module(decode(programHex));
    showRun(module);
    // For the page's other parts, which load later and run the program again from the same
    // compiled module.
    window.earlyExit = { module, run: (handlers) => runProgram(module, handlers) };
  } catch (error) {
    cannotLoad(error);
  }
}
