// Writes one of the page's modules into the site as the tab fetches it: minified, without the
// comments that are for its reader, with the npm packages it imports (the editor's CodeMirror)
// bundled in. The page's own modules stand in folders by concern here, and all at the top of the
// site, each under its own name: an import of another of them is left for the tab to fetch, and
// is pointed at that name.
//   node publish-module.mjs SOURCE.js OUTPUT.js
import { build } from 'esbuild';
import { basename } from 'node:path';

const [source, output] = process.argv.slice(2);

const pageModules = {
  name: 'page modules at the top of the site',
  setup(onBuild) {
    onBuild.onResolve({ filter: /^\.\.?\// }, ({ path, kind }) =>
      kind === 'entry-point' ? undefined : { path: `./${basename(path)}`, external: true },
    );
  },
};

await build({
  entryPoints: [source],
  outfile: output,
  bundle: true,
  format: 'esm',
  minify: true,
  legalComments: 'eof',
  logLevel: 'warning',
  plugins: [pageModules],
});
