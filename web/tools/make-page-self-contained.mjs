// Makes the page stand on its own for its first frame: its stylesheet and its start-up script are
// written into it (the stylesheet's comments, and the page's own, left out), and the page's
// Content-Security-Policy allows each of its inline scripts and styles by the hash of its text,
// never with 'unsafe-inline'.
//   node make-page-self-contained.mjs PAGE.html STYLE.css START-UP.js OUTPUT.html
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [pagePath, stylePath, startUpPath, outputPath] = process.argv.slice(2);
const stylesheetLink = '<link rel="stylesheet" href="style.css" />';
const startUpScript = '<script src="start-up.js"></script>';
let page = readFileSync(pagePath, 'utf8');
for (const tag of [stylesheetLink, startUpScript]) {
  if (!page.includes(tag)) throw new Error(`${pagePath} has no ${tag} to write out in full`);
}
// The template's comments are for its reader; the tab would only fetch them.
page = page.replace(/[ \t]*<!--[\s\S]*?-->\n?/g, '');
const style = readFileSync(stylePath, 'utf8').replace(/\/\*[\s\S]*?\*\/\n?/g, '');
page = page.replace(stylesheetLink, () => `<style>\n${style}</style>`);
const startUp = readFileSync(startUpPath, 'utf8');
page = page.replace(startUpScript, () => `<script>\n${startUp}</script>`);

const hash = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
const hashesOf = (tag) =>
  [...page.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))].map((found) =>
    hash(found[1]),
  );
const allowed = { 'script-src': hashesOf('script'), 'style-src': hashesOf('style') };

const policyPattern = /(<meta\s+http-equiv="Content-Security-Policy"\s+content=")([^"]*)"/;
if (!policyPattern.test(page)) {
  throw new Error(`${pagePath} has no Content-Security-Policy`);
}
page = page.replace(policyPattern, (_, start, policy) => {
  const directives = policy.split(';').map((directive) => directive.trim());
  for (const [name, hashes] of Object.entries(allowed)) {
    const at = directives.findIndex((directive) => directive.split(' ')[0] === name);
    if (at < 0) throw new Error(`the page's policy has no ${name} to add the hashes to`);
    directives[at] = [directives[at], ...hashes].join(' ');
  }
  return `${start}${directives.join('; ')}"`;
});
writeFileSync(outputPath, page);
