// The page's one entry script: it starts each of the page's parts beyond its first run, each a
// module of its own that loads only what it needs when the learner first asks for it: the lesson
// (stepping, variants, links), and the editor and the in-tab compiler.
import { startLesson } from './lesson.js';

const status = document.getElementById('status');

// Module scripts run once the page is parsed, after its first run.
startLesson();

function openEditor(options) {
  import('./editor.js')
    .then((editor) => editor.open(options))
    .catch((error) => {
      status.textContent = `The editor could not be loaded: ${error}`;
    });
}
document.getElementById('edit').addEventListener('click', () => openEditor());
// A shared link holds code to edit: it opens in the editor, and runs only when asked.
if (location.hash.startsWith('#code=')) openEditor({ focus: false });
