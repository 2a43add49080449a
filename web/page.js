// The page's parts beyond its first run, each loaded only when the learner first asks for it:
// the editor and the in-tab compiler.
'use strict';

const status = document.getElementById('status');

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
