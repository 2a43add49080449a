// Run by Node as a script (node early-exit.js), the program runs at once, as a console program;
// loaded by a page, it waits for the page to run it.
if (typeof require === 'function' && typeof module === 'object' && require.main === module) {
  createEarlyExit();
}
