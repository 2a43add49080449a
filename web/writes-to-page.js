// The page's build of the program runs inside the page's start-up script, which hands it the
// compiled module (Module.wasm) and says where its lines go (Module.print, Module.printErr).
out = (text) => Module['print'](text);
err = (text) => Module['printErr'](text);

// The runtime instantiates with WebAssembly.instantiate, which always waits for a later task.
// Here it gets an instance at once, so that main has run and written its six lines before the
// start-up script ends, and the page's first frame already shows them. This name is the
// factory's own, which Closure Compiler would otherwise take for the browser's.
/* exported WebAssembly */
/** @suppress {duplicate} */
var WebAssembly = {
  instantiate: (module, imports) => ({
    then: (ready) => ready({ instance: new globalThis.WebAssembly.Instance(module, imports) }),
  }),
};
