// The page's own compiler, @yowasp/clang, for the tests that compile as the tab does: its
// commands, and the build's way of running it (compileInNode, tools/compile-in-node.mjs); or,
// where npm ci has not installed it, the test is skipped (status 77), except in CI, which must
// install it. Such a test runs as a script, not under --test, whose runner would turn
// the skip into a failure.
let loaded;
try {
  loaded = await import('@yowasp/clang');
} catch {
  if (process.env.CI) throw new Error('@yowasp/clang is not installed, and CI must install it');
  console.error('SKIPPED: @yowasp/clang is not installed (npm ci)');
  process.exit(77);
}
export const { commands } = loaded;
export const compileInNode = () => import('../web/tools/compile-in-node.mjs');
