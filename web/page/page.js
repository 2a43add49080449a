// The page's one entry script: it starts each of the page's parts beyond its first run, each a
// module of its own that loads only what it needs when the learner first asks for it: the lesson
// (stepping, variants, links), and the editor and the in-tab compiler; and it keeps the page for
// offline use.
import { readLink } from './lesson/page-link.js';

const status = document.getElementById('status');

// The page loads this script once its first frame, which the start-up script fills with the
// program's six lines, has been drawn; the lesson's script loads at once.
const editor = () => import('./editor/editor.js');
// The editor's module once it has opened: the lesson closes it in the same moment as it shows the
// source box again, so that the learner never sees both.
let openedEditor = null;
const lesson = import('./lesson/lesson.js').then(async (lesson) => {
  // The lesson closes the editor when the learner chooses a program to show in its place.
  const started = lesson.startLesson({ leaveEdit: () => openedEditor?.close() });
  // The lesson's controls and the editor's section are drawn, all at once, only now that each
  // of them answers the learner: until then their room is kept, and no key pressed is lost.
  document.body.classList.remove('starting');
  await started;
  return lesson;
});
lesson.catch((error) => {
  status.textContent = `The lesson could not be loaded: ${error}`;
});

// The editor takes the source box's place, and the lesson's panel and "Run it again" then tell
// of the edit; stepped through, the edit's steps are the lesson's.
function openEditor(options) {
  Promise.all([lesson, editor()])
    .then(([lesson, loaded]) => {
      openedEditor = loaded;
      const shown = lesson.showEdit({ run: () => loaded.runEdit() });
      return loaded.open({ source: shown, ...options, stepEdit: lesson.stepEdit });
    })
    .catch((error) => {
      status.textContent = `The editor could not be loaded: ${error}`;
    });
}
document.getElementById('edit').addEventListener('click', () => openEditor());
document
  .getElementById('close-editor')
  .addEventListener('click', () => lesson.then((lesson) => lesson.leaveEdit()));
// A shared link holds code to edit: it opens in the editor, in view and with the keyboard in it,
// and runs only when asked. A link to one of its steps opens that step once the code has been
// compiled and recorded. Code that cannot be read opens nothing: the lesson says so.
const linked = readLink();
if (linked.source !== null) {
  openEditor({ fromLink: true, source: linked.source, stepText: linked.stepText });
}

// Kept for offline use on every visit, once the tab has nothing else to do (or a second later,
// where the browser cannot say when that is): the offline worker then fetches the whole site,
// which must not hold up the lesson's own first loads.
const whenIdle = window.requestIdleCallback ?? ((callback) => setTimeout(callback, 1000));
whenIdle(
  () =>
    import('./offline/offline.js')
      .then((offline) => offline.keepForOffline())
      .catch((error) => console.warn(`The page cannot be kept for offline use: ${error}`)),
  { timeout: 2000 },
);
