// The lesson's controls: run the chosen program, step through its trace, choose a variant and
// predict what it prints, and keep all of it in the page's address. Running the program and the
// address are needed at once; the step view and the variants load when first asked for, so that
// the first frame waits for neither.
import { linkedStep, readLink, writeLink } from './page-link.js';
import { getReady, runProgram } from './run-program.js';
import { placeInBox, scrollToLineStart } from './source-scroll.js';

const stepView = () => import('./step-view.js');
const variants = () => import('./variant-chooser.js');
const traceOf = async (name) => (await variants()).traceOf(name);

const byId = (id) => document.getElementById(id);
const programSource = byId('source').textContent;
const programStops = Number(byId('step').max);
const startWords = byId('step-words').textContent;
// What the table of passes says before any step has been shown, and the program's locals.
const passesToCome = [...byId('trace-table').childNodes].map((node) => node.cloneNode(true));
const programLocals = [...byId('locals').childNodes].map((node) => node.cloneNode(true));

// The program shown ('' for the program itself), its number of steps, the step shown (from 1; 0
// when not stepping), and whether a run is going on. Each change of program or step starts a new
// generation, so that a run still going on stops writing to the console box. While the source
// box shows the learner's edit, `edit` holds what runs it ({ run }), and once it is stepped
// through, its source, trace and code for links; `leaveEdit` closes the editor.
const state = { variant: '', stops: programStops, step: 0, running: false, generation: 0 };
state.edit = null;
state.leaveEdit = () => {};
// The variant shown, as { source, change, lines }: lines lists the lines of the source box that
// stand folded; and the variants whose answers the learner has seen.
state.shown = null;
state.answered = new Set();

const stepButtons = ['first-step', 'previous-step', 'next-step', 'last-step'].map(byId);
const callButtons = ['step-into', 'step-over', 'step-out'].map(byId);
// "Run it" is among the variants' controls, which come into the page after its first frame.
const runButtons = () => [byId('run-again'), byId('run-it')].filter(Boolean);

// The controls stay where they are and keep focus: at an end, or during a run, they only say
// that they are off for now.
function updateControls() {
  const [first, previous, next, last] = stepButtons;
  const nothingToStep = state.edit !== null && !state.edit.trace;
  const atStart = state.step === 1 || nothingToStep;
  const atEnd = state.step === state.stops || nothingToStep;
  first.ariaDisabled = previous.ariaDisabled = String(atStart);
  next.ariaDisabled = last.ariaDisabled = String(atEnd);
  const [into, over, out] = callButtons;
  into.ariaDisabled = over.ariaDisabled = String(atEnd);
  // main has no caller to step out to.
  out.ariaDisabled = String(atEnd || !(state.depth > 0));
  byId('step').disabled = nothingToStep;
  for (const button of runButtons()) button.ariaDisabled = String(state.running);
}

// Fills the source box with SOURCE, one element per line, numbered from 1, as the step view marks
// them. The page comes with the program's source as a single text, which its first frame lays out
// faster.
function showSource(source) {
  const code = byId('source').querySelector('code');
  const lines = source.split(/(?<=\n)/);
  code.replaceChildren(
    ...lines.map((text, index) => {
      const line = document.createElement('span');
      line.dataset.line = String(index + 1);
      fillLine(line, text);
      return line;
    }),
  );
}

// The line's indent, which never wraps, and its code; where the code starts is where the line's
// continuation hangs from when it wraps.
function fillLine(line, text) {
  const indent = text.search(/\S|$/);
  const leading = document.createElement('span');
  leading.className = 'indent';
  leading.textContent = text.slice(0, indent);
  line.replaceChildren(leading, text.slice(indent));
  line.style.setProperty('--indent', `${indent}ch`);
}

// Unfolds the comments that tell what the variant shown prints, once it has been run or stepped
// to its end, in place, with every mark of a step kept.
function showAnswers() {
  const { variant, shown } = state;
  if (!variant || state.edit || !shown?.lines.length) return;
  state.answered.add(variant);
  const lines = shown.source.split(/(?<=\n)/);
  for (const number of shown.lines) {
    fillLine(byId('source').querySelector(`[data-line="${number}"]`), lines[number - 1]);
  }
  byId('change').textContent = shown.change;
  state.shown = { ...shown, lines: [] };
}

function showNote(text) {
  byId('link-note').textContent = text;
  byId('link-note').hidden = !text;
}

// The first line of main, at the top of the source box when it cannot show the whole file, once
// the page has been laid out for its next frame: asking for the layout earlier would hold up the
// first run's six lines. A step shown meanwhile has put itself in view, and stays there.
function showMain() {
  requestAnimationFrame(() => {
    const box = byId('source');
    if (box.querySelector('[aria-current="step"]')) return;
    const lines = [...box.querySelectorAll('[data-line]')];
    const main = lines.find((line) => /^int main\b/.test(line.textContent));
    if (main) scrollToLineStart(box, lines, placeInBox(box, main).top);
  });
}

// The chooser and the prediction, with their handlers, from the template that keeps the first
// frame from building them.
function placeVariantControls() {
  const template = byId('variant-controls');
  template.replaceWith(template.content);
  byId('prediction').addEventListener('submit', (event) => {
    event.preventDefault();
    run();
  });
  byId('variant').addEventListener('change', async (event) => {
    showNote('');
    await choose(event.target.value);
    writeLink({ variant: state.variant, step: 0 });
  });
  updateControls();
}

// The names the chooser offers, '' for the program itself.
const variantNames = () => [...byId('variant').options].map((option) => option.value);

// Leaves the step view with no line marked, as when the program runs to its end by itself, with
// WORDS and, for each of main's locals, A, saying why.
function stopStepping(stops, words, a = 'not set yet') {
  for (const line of byId('source').querySelectorAll(
    '[aria-current], .just-ran, .fault, .caller',
  )) {
    line.removeAttribute('aria-current');
    line.classList.remove('just-ran', 'fault', 'caller');
  }
  document.querySelector('.legend-fault').hidden = true;
  document.querySelector('.legend-caller').hidden = true;
  // Only main's frame, open, with no calls to step into or out of.
  const mainFrame = byId('frames').querySelector('[data-frame="main"]');
  byId('frames').replaceChildren(mainFrame);
  delete byId('frames').dataset.shape;
  mainFrame.querySelector('summary').hidden = true;
  byId('main-frame').open = true;
  document.querySelector('.call-steps').hidden = true;
  byId('globals-panel').hidden = true;
  for (const value of byId('locals').querySelectorAll('[data-local]')) value.textContent = a;
  byId('step').max = String(stops);
  byId('step').value = '1';
  byId('step').ariaValueText = `not stepping, ${stops} steps`;
  byId('step-count').textContent = `Not stepping: ${stops} steps`;
  byId('step-words').textContent = words;
  // The lesson's loops have their passes told; an edit's, only while stepping, if the table can
  // tell them truly.
  byId('trace-table').replaceChildren(...passesToCome.map((node) => node.cloneNode(true)));
  byId('trace-table').closest('section').hidden = state.edit !== null;
}

// Shows the program NAME ('' for the program itself): its source, and for a variant its idea and
// change, with the console box cleared for a run or a step. The editor, if open, gives way in the
// same task, so that the box never shows one program under another's name.
async function choose(name) {
  state.generation++;
  // Ready for "Run it" meanwhile.
  getReady(name);
  const chooser = name ? await variants() : null;
  const data = name ? await chooser.variantData(name) : null;
  const stops = name ? (await traceOf(name)).stops.length : programStops;
  // What the variant prints stays folded until it has been run.
  const answers =
    data && (state.answered.has(name) ? { ...data, lines: [] } : chooser.foldAnswers(data));
  showLessonSource();
  if (name !== state.variant || byId('source').textContent !== (answers?.source ?? programSource)) {
    showSource(answers ? answers.source : programSource);
  }
  state.variant = name;
  state.shown = data && { ...data, lines: answers.lines };
  state.stops = stops;
  state.step = 0;
  // The lesson's programs have the locals of the program itself.
  byId('locals').replaceChildren(...programLocals.map((node) => node.cloneNode(true)));
  byId('variant').value = name;
  byId('program-name').textContent = name ? `src/main.cpp with ${name}.patch` : 'src/main.cpp';
  byId('variant-change').hidden = !data;
  if (data) {
    byId('variant-idea').textContent = data.idea;
    byId('change').textContent = answers.change;
  }
  byId('output').textContent = '';
  byId('status').textContent = '';
  byId('verdict').textContent = '';
  // Each program is predicted afresh.
  byId('predicted-lines').value = '';
  byId('predicted-last').value = '';
  const words = name
    ? 'Predict what it prints, then press “Run it”; or step through it.'
    : startWords;
  stopStepping(stops, words);
  showMain();
  updateControls();
}

// Shows step INDEX (from 0, kept within the trace) of the program shown. The step is taken at
// once, before the trace has loaded, so that keys pressed in quick succession each count.
// The trace of what the source box shows: the program's, a variant's, or the edit's.
const shownTrace = () =>
  state.edit?.trace ? Promise.resolve(state.edit.trace) : traceOf(state.variant);
// The address of step STEP (0 for none) of what the source box shows.
const linkTo = (step) =>
  writeLink(
    state.edit
      ? { code: state.edit.code, input: state.edit.input, step }
      : { variant: state.variant, step },
  );

async function goToStep(index) {
  if (state.edit && !state.edit.trace) return;
  const generation = ++state.generation;
  const step = Math.min(Math.max(index, 0), state.stops - 1);
  state.step = step + 1;
  let trace;
  let showStep;
  try {
    [trace, { showStep }] = await Promise.all([shownTrace(), stepView()]);
  } catch (error) {
    // Without the network, and without the site kept for offline use, say so rather than stay.
    if (generation === state.generation) {
      byId('status').textContent = `The step could not be loaded: ${error?.message ?? error}`;
    }
    return;
  }
  if (generation !== state.generation) return;
  // How deep in calls the step is: 0 in main.
  state.depth = showStep(trace, step);
  if (state.step === state.stops) showAnswers();
  byId('status').textContent = '';
  updateControls();
  linkTo(state.step);
}

const runWords =
  'It runs to its end, as in a console; press “Next” to step through it a line at a time.';

// Runs the program shown; a second start while it runs is ignored.
async function run() {
  if (state.edit) return runEdit();
  if (state.running) return;
  state.running = true;
  const generation = ++state.generation;
  // The prediction as it stands when "Run it" is pressed.
  const said = [byId('predicted-lines').value, byId('predicted-last').value];
  state.step = 0;
  // A run ends the stepping: the panel then tells of the run, not of the step shown before it.
  stopStepping(state.stops, runWords, 'shown only while stepping');
  byId('output').textContent = '';
  byId('status').textContent = 'Running…';
  byId('verdict').textContent = '';
  updateControls();
  writeLink({ variant: state.variant, step: 0 });
  let written = '';
  try {
    const ended = await runProgram(state.variant, (fd, text, show) => {
      if (fd === 1) written += text;
      if (generation === state.generation) show(byId('output'));
    });
    if (generation === state.generation) {
      byId('status').textContent = ended.text;
      const { readPrediction, verdict } = await variants();
      byId('verdict').textContent = verdict(readPrediction(...said), written, ended.status);
      showAnswers();
      // A run to the end has been through every pass: the table shows them all.
      const [trace, { showAllPasses }] = await Promise.all([shownTrace(), stepView()]);
      if (ended.status !== null && generation === state.generation) showAllPasses(trace);
    }
  } catch (error) {
    byId('status').textContent = `The program could not be loaded: ${error?.message ?? error}`;
  } finally {
    state.running = false;
    updateControls();
  }
}

// Runs the edit, as "Compile and run" does; a run ends the stepping of it.
function runEdit() {
  state.generation++;
  state.step = 0;
  if (state.edit.trace) {
    stopStepping(state.stops, runWords, 'shown only while stepping');
    linkTo(0);
  }
  updateControls();
  return state.edit.run();
}

// Opens what the address asks for. An unknown variant opens the program at its start, and a
// step that is not one of the program's (or not a number at all) opens the program asked for at
// its start; code that cannot be read opens nothing of the link's, only the program itself. The
// page says which, and why.
async function openLink({ atLoad = false } = {}) {
  const { variant, code, source, inputText, stepText } = readLink();
  // A link that holds code opens it in the editor, which steps it where the link asks, with the
  // link's input in the Input box, there before the editor runs or steps it.
  if (source !== null) {
    if (!atLoad) return;
    byId('input').value = inputText ?? '';
    return showNote(
      inputText === null
        ? 'The input in this link could not be read: it is not the base64url of a text. The ' +
            'Input box is empty.'
        : '',
    );
  }
  if (code !== null) {
    showNote(
      'The code in this link could not be read: it is not the base64url of a text. This is the ' +
        'program itself, as the page shows it without a link.',
    );
    return atLoad ? showMain() : choose('');
  }
  showNote('');
  // At load, the start-up script has already run the program itself and shown what it wrote.
  if (atLoad && !variant && stepText === null) return showMain();
  if (!variantNames().includes(variant)) {
    showNote(
      `There is no variant called “${variant}”, so this is the program itself, at its start.`,
    );
    await choose('');
    return goToStep(0);
  }
  await choose(variant);
  const { step, note } = linkedStep(stepText, state.stops, variant || 'the program');
  showNote(note);
  if (step === null) return variant ? undefined : run();
  return goToStep(step - 1);
}

// The step that each button goes to: from the step shown, given the frames of each of the
// trace's steps (framesOf), where the button needs them. Step into is Next; Step over goes on to
// the next step of this call or of one that it returns to, over the calls it makes, as a
// debugger's `next` does; Step out to the next step of a call that it returns to.
const sameCall = (frames, at, depth, id) =>
  frames[at].length - 1 === depth && frames[at][depth].id === id;
const stepTo = {
  'first-step': () => 0,
  'previous-step': () => state.step - 2,
  'next-step': () => state.step,
  'last-step': () => state.stops - 1,
  'step-into': () => state.step,
  'step-over': (frames) => {
    const from = state.step - 1;
    const depth = frames[from].length - 1;
    const { id } = frames[from][depth];
    for (let at = from + 1; at < frames.length; at++) {
      if (frames[at].length - 1 < depth || sameCall(frames, at, depth, id)) return at;
    }
    return frames.length - 1;
  },
  'step-out': (frames) => {
    const from = state.step - 1;
    const depth = frames[from].length - 1;
    for (let at = from + 1; at < frames.length; at++) {
      if (frames[at].length - 1 < depth) return at;
    }
    return frames.length - 1;
  },
};
// The keys that the step slider answers, and the same way: up and right are forward.
const keys = {
  ArrowLeft: 'previous-step',
  ArrowDown: 'previous-step',
  ArrowRight: 'next-step',
  ArrowUp: 'next-step',
  Home: 'first-step',
  End: 'last-step',
};

// The source box gives way to the editor, which shows the learner's edit in its place: the
// panel beside it then tells of the edit, and "Run it again" compiles and runs it (RUN). Until
// the edit is stepped through, the step controls have nothing to step. Returns the source of the
// variant that the box showed, which the editor then edits, or null for the program itself.
export function showEdit({ run: runEdit }) {
  const shown = state.variant && !state.edit ? byId('source').textContent : null;
  state.generation++;
  state.edit = { run: runEdit };
  byId('source').hidden = true;
  document.querySelector('.program .legend').hidden = true;
  state.step = 0;
  // The locals of the program stepped before are not the edit's, which are known once it has
  // been stepped through.
  byId('locals').replaceChildren();
  stopStepping(
    state.stops,
    'This is your edit: “Compile and run” (or “Run it again”) compiles and runs it here, and ' +
      '“Step through it” steps through it.',
    'shown only while stepping',
  );
  byId('step-count').textContent = 'Not stepping an edit';
  byId('program-name').textContent = 'src/main.cpp, as you edit it';
  byId('output').textContent = '';
  byId('status').textContent = '';
  if (byId('verdict')) byId('verdict').textContent = '';
  updateControls();
  return shown;
}

// The learner's edit, SOURCE, in the source box in the editor's place, to step through as the
// lesson's programs are stepped: its TRACE, recorded in the tab, and CODE and INPUT, what a link
// to one of its steps holds. It opens at its start, or at the step that a link asks for, as
// STEPTEXT, by the rule of every link.
export function stepEdit({ source, trace, code, input = null, stepText = null }) {
  state.edit = { ...state.edit, source, trace, code, input };
  state.stops = trace.stops.length;
  showSource(source);
  byId('source').hidden = false;
  document.querySelector('.program .legend').hidden = false;
  byId('program-name').textContent = 'src/main.cpp, your edit, as it was compiled';
  byId('output').textContent = '';
  byId('status').textContent = '';
  const { step, note } = linkedStep(stepText, state.stops, 'the program in this link');
  showNote(note);
  return goToStep((step ?? 1) - 1);
}

// The source box again, in place of the editor, which closes.
function showLessonSource() {
  if (!state.edit) return;
  state.edit = null;
  byId('source').hidden = false;
  document.querySelector('.program .legend').hidden = false;
  state.leaveEdit();
}

// Closes the editor and shows again the program that was shown before it opened.
export function leaveEdit() {
  return choose(state.variant);
}

// Starts the lesson's controls; LEAVEEDIT closes the editor when the source box comes back.
export function startLesson({ leaveEdit: closeEditor = () => {} } = {}) {
  state.leaveEdit = closeEditor;
  showSource(programSource);
  // A step over or out needs the trace's frames, which the trace, once it is there, gives.
  for (const button of callButtons) {
    button.addEventListener('click', async () => {
      if (button.ariaDisabled === 'true') return;
      const [trace, { framesOf }] = await Promise.all([shownTrace(), stepView()]);
      goToStep(stepTo[button.id](framesOf(trace)));
    });
  }
  for (const button of stepButtons) {
    button.addEventListener('click', () => goToStep(stepTo[button.id]()));
    button.addEventListener('keydown', (event) => {
      if (!keys[event.key]) return;
      event.preventDefault();
      goToStep(stepTo[keys[event.key]]());
    });
  }
  byId('step').addEventListener('input', (event) => goToStep(Number(event.target.value) - 1));
  byId('run-again').addEventListener('click', run);
  window.addEventListener('hashchange', () => openLink());
  // The chooser and the prediction come with the rest of the lesson's controls, so that the
  // order the keyboard reaches them in never changes.
  placeVariantControls();
  updateControls();
  return openLink({ atLoad: true });
}
