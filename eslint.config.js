// ESLint for every JavaScript file the project writes, by the folder that says where it runs: the
// page's modules and its workers, the pre- and post-js that Emscripten wraps around the program,
// and the Node scripts (tests, benchmark, build steps). Only rules that find faults: layout is
// Prettier's.
//   npx eslint .
// CommonJS, because package.json leaves .js files to Node as CommonJS: the web build's
// early-exit.js, which Node runs from inside this tree, is one.
const js = require('@eslint/js');
const globals = require('globals');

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
    // The page's modules, which the tab loads.
    files: ['web/page/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: {
        ...globals.browser,
        // Defined by the runtime that Emscripten writes, which the page's start-up script holds.
        createEarlyExit: 'readonly',
      },
    },
  },
  // The page's imports run one way: page.js above the concerns it starts, each concern above
  // what it uses (the lesson and the editor above the runner they share, the editor above the
  // offline cache), and nothing importing back up; a concern loads its own parts when asked.
  ...Object.entries({
    lesson: ['running'],
    editor: ['running', 'offline'],
    running: [],
    offline: [],
  }).map(([concern, below], _, concerns) => ({
    files: [`web/page/${concern}/**`],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: [
                '../page.js',
                '../../**',
                ...concerns
                  .map(([other]) => other)
                  .filter((other) => other !== concern && !below.includes(other))
                  .map((other) => `../${other}/**`),
              ],
              message: 'This concern may import only its own modules and those below it.',
            },
          ],
        },
      ],
      // And the same for what it loads when asked: import('../running/...') and the like.
      'no-restricted-syntax': [
        'error',
        {
          selector: `ImportExpression[source.value=/^\\.\\.\\/(?!${below.map((allowed) => `${allowed}\\/`).join('|') || '$'})/]`,
          message: 'This concern may load only its own modules and those below it.',
        },
      ],
    },
  })),
  {
    // The page's workers: the Web Workers that compile and run programs, the offline worker, and
    // what they import.
    files: ['web/workers/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.worker },
  },
  {
    // The Node build's pre- and post-js, which Emscripten pastes into early-exit.js as they are:
    // scripts that see its Module object (the pre-js) or the factory it defines (the post-js),
    // and look for Node's require, module and process before they use them.
    files: ['web/emscripten/node-build/**/*.js'],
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
    // The page's build: a pre-js, which also sets the runtime's out and err, and a library of
    // functions that Emscripten adds to the runtime with mergeInto.
    files: ['web/emscripten/page-build/**/*.js'],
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
    // The tests and the benchmark drive the page, and hand functions to the tab (page.evaluate,
    // addInitScript), which run there and use the browser's names.
    files: ['tests/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: globals.browser },
  },
  {
    // Node scripts in CommonJS, this file among them.
    files: ['**/*.cjs', '*.js'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
];
