// ESLint for every JavaScript file the project writes, by kind of file: the page's scripts and
// workers, the pre- and post-js that Emscripten wraps around the program, and the Node scripts
// (tests, benchmark, build steps). Only rules that find faults: layout is Prettier's.
//   npx eslint .
// CommonJS, because package.json leaves .js files to Node as CommonJS: the web build's
// early-exit.js, which Node runs from inside this tree, is one.
const js = require('@eslint/js');
const globals = require('globals');

// Emscripten's pre- and post-js: web/CMakeLists.txt names them, and they become part of
// early-exit.js, which runs both in a page and under Node.
const emscriptenWrappers = ['web/node-reads-wasm.js', 'web/runs-under-node.js'];
// And those of the page's own build: a pre-js, which also sets the runtime's out and err, and a
// library of functions that Emscripten adds to the runtime with mergeInto.
const pageBuildWrappers = ['web/writes-to-page.js', 'web/reports-exit.js'];

module.exports = [
  {
    // What the build and make-release write; ESLint leaves node_modules/ out by itself.
    ignores: ['build/', 'dist/'],
  },
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  js.configs.recommended,
  {
    rules: {
      // A callback of map, filter, find or sort that forgets to return.
      'array-callback-return': 'error',
      // A name used, in its own scope, before its let, const or class line has run.
      'no-use-before-define': ['error', { functions: false, classes: false, variables: false }],
      // '${x}' in plain quotes, where a template string was meant.
      'no-template-curly-in-string': 'error',
      // A promise executor that returns a value, which nobody sees, where it meant to resolve.
      'no-promise-executor-return': 'error',
    },
  },
  {
    // The page's scripts: ES modules, or classic scripts that the page loads, which read as a
    // module does but for import and export.
    files: ['web/**/*.js'],
    ignores: ['web/**/*-worker.js', ...emscriptenWrappers, ...pageBuildWrappers],
    languageOptions: {
      sourceType: 'module',
      globals: {
        ...globals.browser,
        // Defined by the runtime that Emscripten writes, which the page's start-up script holds.
        createEarlyExit: 'readonly',
      },
    },
  },
  {
    // The page's Web Workers.
    files: ['web/**/*-worker.js'],
    languageOptions: { sourceType: 'module', globals: globals.worker },
  },
  {
    // Emscripten pastes these into early-exit.js as they are: scripts that see its Module object
    // (the pre-js) or the factory it defines (the post-js), and look for Node's require, module and
    // process before they use them.
    files: emscriptenWrappers,
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser,
        ...globals.node,
        Module: 'readonly',
        createEarlyExit: 'readonly',
      },
    },
  },
  {
    files: pageBuildWrappers,
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser,
        Module: 'readonly',
        out: 'writable',
        err: 'writable',
        mergeInto: 'readonly',
        LibraryManager: 'readonly',
        // writes-to-page.js defines the factory's own, and reaches the browser's through
        // globalThis.
        WebAssembly: 'off',
      },
    },
  },
  {
    // Node scripts, as ES modules: no require, module or __dirname.
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.nodeBuiltin },
  },
  {
    // The page's tests and the benchmark hand functions to the tab (page.evaluate,
    // addInitScript), which run there and use the browser's names; so does the helper that the
    // page's tests share.
    files: ['tests/page-*.mjs', 'tests/open-page.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: globals.browser },
  },
  {
    // Node scripts in CommonJS, this file among them.
    files: ['**/*.cjs', '*.js'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
];
