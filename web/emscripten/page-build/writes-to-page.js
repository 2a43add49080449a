// The page's build of the program runs inside the page's start-up script, which hands it the
// compiled modules (Module.wasm, Module.rest) and says where its lines go (Module.print,
// Module.printErr).
out = (text) => Module['print'](text);
err = (text) => Module['printErr'](text);

// The runtime instantiates with WebAssembly.instantiate, which always waits for a later task.
// Here it gets an instance at once, so that main has run and written its six lines before the
// start-up script ends, and the page's first frame already shows them. This name is the
// factory's own, which Closure Compiler would otherwise take for the browser's.
//
// The program comes in two modules (split-program.mjs): Module.wasm, the part that a run of it
// reaches, and Module.rest, the rest, which imports all it needs from the part and writes its
// functions into the part's table. Without the rest, the table holds stand-ins for them, and a
// call to any of them stops the run by throwing Module.restNeeded.
/* exported WebAssembly */
/** @suppress {duplicate} */
var WebAssembly = {
  instantiate: (module, imports) => ({
    then: (ready) => {
      const restNeeded = () => {
        throw Module['restNeeded'];
      };
      imports['placeholder'] = new Proxy({}, { get: () => restNeeded });
      const instance = new globalThis.WebAssembly.Instance(module, imports);
      if (Module['rest']) {
        // Named in quotes, as the namespaces above are, so that Closure Compiler keeps the name.
        const fromPart = {};
        fromPart['primary'] = instance.exports;
        new globalThis.WebAssembly.Instance(Module['rest'], fromPart);
      }
      ready({ instance });
    },
  }),
};
