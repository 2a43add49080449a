// The page's one entry script: it starts each of the page's parts beyond its first run, each a
// module of its own that loads only what it needs when the learner first asks for it: the lesson
// (stepping, variants, links), and the editor and the in-tab compiler; and it keeps the page for
// offline use.
const status = document.getElementById('status');

// The lesson's controls and the editor's section are drawn, and the lesson's script loads, at once:
// the page loads this script once its first frame, which the start-up script fills with the
// program's six lines, has been drawn.
document.body.classList.remove('starting');
import('./lesson/lesson.js')
  .then((lesson) => lesson.startLesson())
  .catch((error) => {
    status.textContent = `The lesson could not be loaded: ${error}`;
  });

function openEditor(options) {
  import('./editor/editor.js')
    .then((editor) => editor.open(options))
    .catch((error) => {
      status.textContent = `The editor could not be loaded: ${error}`;
    });
}
document.getElementById('edit').addEventListener('click', () => openEditor());
// A shared link holds code to edit: it opens in the editor, in view and with the keyboard in it,
// and runs only when asked.
if (location.hash.startsWith('#code=')) openEditor({ fromLink: true });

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
