// The editor: src/main.cpp in CodeMirror, kept across reloads, shared by link, and compiled and
// run in the tab. The build bundles this module with CodeMirror; the page loads it only when the
// learner asks to edit, or opens a link that holds code.
import { EditorView, basicSetup } from 'codemirror';
import { keymap } from '@codemirror/view';
import { isolateHistory } from '@codemirror/commands';
import { cpp } from '@codemirror/lang-cpp';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { tags } from '@lezer/highlight';
import { compileAndRun, compileAndStep, stop, warmUp } from './compile-and-run.js';
import { keepForOffline } from '../offline/offline.js';

const storageKey = 'early-exit: the edited program';
const sharePrefix = '#code=';

// Base64url of the UTF-8 text, without padding: the code of a link, and its input, which the
// lesson reads back (decodeCode, in lesson/page-link.js).
function encodeCode(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

// The learner's edit, and the edit that a program brought into the editor put aside.
const earlierKey = 'early-exit: the earlier edit';

function savedCode(key = storageKey) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null; // storage is off
  }
}

function save(text, original, key = storageKey) {
  try {
    if (text === original) localStorage.removeItem(key);
    else localStorage.setItem(key, text);
  } catch {
    // storage is off or full: the edit lasts as long as the tab
  }
}

// CodeMirror's own colours, darkened where they are too light on white to read (WCAG AA).
const readableColours = HighlightStyle.define([
  { tag: [tags.keyword, tags.controlKeyword, tags.modifier], color: '#7a1ea1' },
  { tag: [tags.string, tags.special(tags.string), tags.character], color: '#a31515' },
  { tag: [tags.number, tags.bool, tags.atom, tags.null], color: '#116644' },
  {
    tag: [tags.comment, tags.lineComment, tags.blockComment],
    color: '#5a5a5a',
    fontStyle: 'italic',
  },
  { tag: [tags.typeName, tags.standard(tags.typeName), tags.namespace], color: '#005a8c' },
  { tag: [tags.processingInstruction, tags.meta], color: '#6b4a00' },
  { tag: [tags.definition(tags.variableName), tags.function(tags.variableName)], color: '#00458a' },
  { tag: tags.invalid, color: '#b00020' },
]);

const byId = (id) => document.getElementById(id);
// The editor, once made: { view, compile, stepThrough }; and what shows an edit's steps.
let opened = null;
let showSteps = () => {};

async function openEditor() {
  const styleSheet = () => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = new URL('editor.css', import.meta.url).href;
    return link;
  };
  document.head.append(styleSheet());
  // In a shadow root CodeMirror styles itself with constructed style sheets rather than style
  // elements, which the page's Content-Security-Policy, allowing no inline style, would refuse.
  const shadow = byId('editor').attachShadow({ mode: 'open' });
  const parent = document.createElement('div');
  shadow.append(styleSheet(), parent);
  keepForOffline();
  const response = await fetch(new URL('sources/main.cpp', import.meta.url));
  if (!response.ok) throw new Error(`src/main.cpp could not be loaded (${response.status})`);
  const original = await response.text();

  const ui = {
    diagnostics: byId('diagnostics'),
    progress: byId('compiler-progress'),
    stop: byId('stop'),
    staleNote: byId('output-is-earlier'),
    onDiagnostics: (found) => view.dispatch(setDiagnostics(view.state, found.map(toMark))),
  };
  // What the program reads from std::cin, run or stepped through, as the Input box holds it then.
  const input = () => byId('input').value;
  const compile = () => {
    byId('from-link').hidden = true;
    compileAndRun(view.state.doc.toString(), ui, { input: input() });
    return true;
  };
  // Compiles the edit to be stepped through, records its steps, and shows them in the source
  // box's place, at its start or at the step that a link asks for, as STEPTEXT; a link to one of
  // them holds the input it was recorded with.
  // The page marks the moments of the click and of the step shown (performance.mark), as it marks
  // those of a compile and run.
  const stepThrough = async (stepText = null) => {
    performance.mark('step through: asked');
    byId('from-link').hidden = true;
    const source = view.state.doc.toString();
    const given = input();
    const trace = await compileAndStep(source, ui, { input: given });
    if (trace) {
      showTools(false);
      await showSteps({
        source,
        trace,
        code: encodeCode(source),
        input: encodeCode(given),
        stepText,
      });
      performance.mark('step through: shown');
    }
  };
  const view = new EditorView({
    doc: savedCode() ?? original,
    root: shadow,
    parent,
    extensions: [
      // Before basicSetup, whose own Mod-Enter inserts a line: the first keymap wins.
      keymap.of([{ key: 'Mod-Enter', run: compile }]),
      basicSetup,
      cpp(),
      syntaxHighlighting(readableColours),
      lintGutter(),
      // The page's own focus ring, where CodeMirror's is a faint dotted line.
      EditorView.theme({ '&.cm-focused': { outline: '2px solid #0b57d0' } }),
      EditorView.contentAttributes.of({ 'aria-label': 'The program, src/main.cpp, to edit' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) save(update.state.doc.toString(), original);
      }),
    ],
  });
  // On a narrow screen the program's long lines scroll sideways: the keyboard can reach that
  // scroller too, to scroll it, as it reaches the page's other boxes that scroll.
  view.scrollDOM.tabIndex = 0;
  // Puts TEXT in the editor in place of what it holds, as one change that Ctrl+Z takes back. An
  // edit of the learner's own that it puts aside is kept, and offered back.
  const earlier = byId('earlier-edit');
  const bring = (text) => {
    const held = view.state.doc.toString();
    if (held === text) return;
    if (held !== original) {
      save(held, original, earlierKey);
      earlier.hidden = false;
    }
    view.dispatch({
      changes: { from: 0, to: held.length, insert: text },
      annotations: isolateHistory.of('full'),
    });
  };
  byId('back-to-earlier').addEventListener('click', () => {
    const text = savedCode(earlierKey);
    earlier.hidden = true;
    if (text !== null) bring(text);
    view.focus();
  });

  // Each line that Clang names is marked, all of its text, with Clang's message and column.
  function toMark({ line, column, severity, message }) {
    const { doc } = view.state;
    const at = doc.line(Math.min(Math.max(line, 1), doc.lines));
    const indent = at.text.length - at.text.trimStart().length;
    return {
      from: at.from + Math.min(indent, at.length),
      to: at.to,
      severity: severity === 'note' ? 'info' : severity,
      message: `${line}:${column}: ${message}`,
    };
  }

  byId('compile-and-run').addEventListener('click', compile);
  byId('step-through').addEventListener('click', () => stepThrough());
  ui.stop.addEventListener('click', stop);
  byId('back-to-original').addEventListener('click', () => {
    const text = view.state.doc.toString();
    const sure =
      text === original || confirm('Put back the original src/main.cpp? Your edit will be lost.');
    if (sure) {
      view.dispatch({ changes: { from: 0, to: text.length, insert: original } });
      view.dispatch(setDiagnostics(view.state, []));
    }
  });
  byId('share').addEventListener('click', () => {
    const url = new URL(location.href);
    url.hash = sharePrefix + encodeCode(view.state.doc.toString());
    if (input()) url.hash += `&input=${encodeCode(input())}`;
    const link = byId('share-link');
    link.href = url.href;
    link.textContent = url.href;
    link.parentElement.hidden = false;
    navigator.clipboard?.writeText(url.href).catch(() => {});
  });

  return { view, compile, stepThrough, bring };
}

// The editor and its tools in the source box's place, or neither, with the buttons that open
// and close it.
function showTools(shown) {
  byId('editor-tools').hidden = !shown;
  byId('edit').hidden = shown;
}

// Shows the editor in the source box's place, made once, and moves the keyboard's focus into it;
// STEPEDIT({ source, trace, code, stepText }) shows an edit's steps there instead. SOURCE, where
// given, is what the editor then holds: the program that the source box showed (a variant), or
// the code of a link, which is brought into view with a note that says where it came from and
// that it has not been run; a link to one of its steps (STEPTEXT) opens that step once it has
// been compiled and recorded. The learner's edit that it puts aside is offered back.
export async function open({
  fromLink = false,
  source = null,
  stepText = null,
  stepEdit = showSteps,
} = {}) {
  showSteps = stepEdit;
  // The compiler gets ready meanwhile, fetched where it is not kept, so that the first compile
  // finds it warm: as the learner opens the editor, or opens a link to a step, which is to be
  // compiled at once. A link that only holds code leaves it until the learner asks to compile,
  // run or step, for it is large to fetch on a phone's data plan.
  if (!fromLink || stepText !== null) warmUp();
  opened ??= openEditor();
  const { view, stepThrough, bring } = await opened;
  if (source !== null) bring(source);
  showTools(true);
  byId('close-editor').hidden = false;
  byId('from-link').hidden = !fromLink;
  if (stepText !== null) {
    byId('from-link').hidden = true;
    return stepThrough(stepText);
  }
  // The button that opens it may stand far below, as on a phone's screen.
  byId('source-heading').scrollIntoView({ block: 'start' });
  view.focus();
  return view;
}

// Compiles and runs the edit, as "Compile and run" does.
export async function runEdit() {
  (await opened)?.compile();
}

// Puts the source box back in the editor's place; the edit is kept for the next time it opens.
export function close() {
  stop();
  showTools(false);
  byId('close-editor').hidden = true;
}
