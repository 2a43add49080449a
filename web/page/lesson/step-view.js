// Shows a trace one stop at a time, as a debugger shows a program stopped at a line: the line
// about to run marked, the line just run marked differently, a beside it, the output so far in
// the console box, a sentence that says what happens next, and the passes through the loop.
import { placeInBox, scrollToLineStart } from './source-scroll.js';
import {
  describeStep,
  elementsOf,
  frameLocalState,
  framesOf,
  globalsOf,
  passesOf,
} from './trace-words.js';

const byId = (id) => document.getElementById(id);

// The source lines as the box shows them, without their line ends.
function sourceLines() {
  return [...byId('source').querySelectorAll('[data-line]')].map((line) =>
    line.textContent.replace(/\n$/, ''),
  );
}

// On a narrow screen the step controls stay at the top of the screen and the panel at its foot,
// over the page between them.
const narrow = matchMedia('(max-width: 40rem)');

// Scrolls the source box so that LINE is in view with three source lines on each side, as far as
// the box holds them; and where the page has scrolled it, or the two lines on either side of it,
// out of sight, or under the controls or the panel that stay on screen, the page too, as little
// as brings them back.
function keepInView(line) {
  const box = byId('source');
  const lines = [...box.querySelectorAll('[data-line]')];
  const at = lines.indexOf(line);
  const around = (count) => [
    lines[Math.max(0, at - count)],
    lines[Math.min(lines.length - 1, at + count)],
  ];
  const [above3, below3] = around(3);
  const { top } = placeInBox(box, above3);
  const { bottom } = placeInBox(box, below3);
  if (top < box.scrollTop) {
    box.scrollTop = Math.floor(top);
  } else if (bottom > box.scrollTop + box.clientHeight) {
    scrollToLineStart(box, lines, Math.min(top, bottom - box.clientHeight));
  }
  const [first, last] = around(2).map((element) => element.getBoundingClientRect());
  const above = narrow.matches ? document.querySelector('.step-controls').offsetHeight : 0;
  const below = narrow.matches ? document.querySelector('.watch').offsetHeight : 0;
  if (first.top < above) {
    window.scrollBy(0, first.top - above);
  } else if (last.bottom > innerHeight - below) {
    window.scrollBy(0, last.bottom - (innerHeight - below));
  }
}

function cell(row, text, header = false) {
  const element = document.createElement(header ? 'th' : 'td');
  if (header) element.scope = 'col';
  element.textContent = text;
  row.append(element);
}

const testFound = (test) => {
  if (test.kind === 'if') return test.found ? `true: ${test.nextLine.replace(/;$/, '')}` : 'false';
  return test.found ? 'true: run again' : 'false: leave';
};

// The passes of the trace as a table, as far as step INDEX has reached, with the pass that holds
// it marked: a pass appears when it begins, and each of its cells once the step that finds it has
// run, so that the table never tells what the learner is still to predict.
// A program whose passes the table cannot tell truly has no table.
function showPasses(trace, lines, index) {
  const loop = passesOf(trace, lines);
  const holder = byId('trace-table');
  holder.closest('section').hidden = loop === null;
  if (loop === null) {
    holder.replaceChildren();
    return;
  }
  const { counter, passes } = loop;
  const reached = passes.filter((pass) => pass.first <= index);
  if (reached.length === 0) {
    const note = document.createElement('p');
    note.textContent =
      passes.length === 0 && index >= trace.stops.length - 1
        ? 'No pass: the body of the loop never runs, so no line is written.'
        : 'No pass yet: a pass begins when the loop writes its line.';
    holder.replaceChildren(note);
    return;
  }
  const known = (at) => at < index;
  const conditions = [...new Set(passes.flatMap((pass) => pass.tests.map((t) => t.condition)))];
  const changedBy = passes.find((pass) => pass.changed)?.changed.by ?? 'the pass';
  const table = document.createElement('table');
  const head = table.createTHead().insertRow();
  for (const title of [
    'pass',
    `${counter} when the line is written`,
    `${counter} after ${changedBy}`,
  ]) {
    cell(head, title, true);
  }
  for (const condition of conditions) cell(head, condition, true);
  const body = table.createTBody();
  for (const pass of reached) {
    const row = body.insertRow();
    const over = index > pass.last;
    // A test that the pass never asked is known not to be asked once the pass is over, or the
    // program is.
    const unasked = over || index >= trace.stops.length - 1 ? 'never asked' : '';
    cell(row, String(pass.number));
    cell(row, pass.written ?? 'not set yet');
    cell(row, pass.changed && known(pass.changed.at) ? pass.changed.value : '');
    for (const condition of conditions) {
      const test = pass.tests.find((t) => t.condition === condition);
      cell(row, test ? (known(test.at) ? testFound(test) : '') : unasked);
    }
    if (!over) {
      row.className = 'current-pass';
      row.setAttribute('aria-current', 'true');
    }
  }
  const caption = table.createCaption();
  caption.textContent = 'Each pass through the loop, as the trace recorded it';
  holder.replaceChildren(table);
}

// The whole table of passes, as a run to the end leaves it, with no pass marked.
export function showAllPasses(trace) {
  showPasses(trace, sourceLines(), trace.stops.length);
}

// The rows of a frame's locals, each in an element of its own that names it (data-local), main's
// a with the id that links and tests know it by.
function localRows(names, isMain) {
  return names.map((name) => {
    const row = document.createElement('div');
    const term = document.createElement('dt');
    const local = document.createElement('code');
    local.textContent = name;
    term.append(local);
    const value = document.createElement('dd');
    value.dataset.local = name;
    if (isMain && name === 'a') value.id = 'value-of-a';
    row.append(term, value);
    return row;
  });
}

// An array's or a vector's elements under VALUE (a local's element), one cell each, with its
// index, and those that differ from BEFORE's (the value at the step before, in the same call)
// marked; for the eye, as the value's words say the same.
function showCells(value, text, before) {
  const row = value.parentElement;
  let cells = row.querySelector('.cells');
  const elements = elementsOf(text);
  if (!elements) {
    cells?.remove();
    return;
  }
  if (!cells) {
    cells = document.createElement('ol');
    cells.className = 'cells';
    cells.ariaHidden = 'true';
    row.append(cells);
  }
  const earlier = elementsOf(before) ?? [];
  const valueAt = (list, index) =>
    list.find(({ first, last }) => first !== null && index >= first && index <= last)?.value;
  cells.replaceChildren(
    ...elements.map(({ first, last, value: element }) => {
      const cell = document.createElement('li');
      const index = document.createElement('span');
      index.className = 'index';
      index.textContent = first === null ? '' : first === last ? String(first) : `${first}–${last}`;
      const shown = document.createElement('span');
      shown.textContent = element;
      cell.append(index, shown);
      const changed =
        first !== null &&
        before !== null &&
        Array.from({ length: last - first + 1 }, (_, k) => first + k).some(
          (at) => valueAt(earlier, at) !== element,
        );
      cell.classList.toggle('changed', changed);
      return cell;
    }),
  );
}

// The frames at step INDEX of TRACE, the newest first, each in an element that names its
// function (data-frame), with its parameters and locals in the order they are declared, each as
// the step's words say it, and marked where it changed at this step. The newest is open, and each
// caller closed as it becomes one; main's, the last, is always there.
function showFrames(trace, index) {
  const frames = framesOf(trace)[index];
  const before = framesOf(trace)[index - 1] ?? [];
  const list = byId('frames');
  const mainFrame = list.querySelector('[data-frame="main"]');
  const shape = frames.map(({ id, locals }) => `${id} ${locals.map(({ name }) => name)}`);
  if (list.dataset.shape !== shape.join('\n')) {
    const kept = list.dataset.shape?.split('\n') ?? [];
    list.dataset.shape = shape.join('\n');
    const calls = frames.slice(1).map(({ name, locals, id }, k) => {
      const old = kept[k + 1] === shape[k + 1] && list.querySelector(`[data-call="${id}"]`);
      if (old) return old;
      const item = document.createElement('li');
      item.dataset.frame = name;
      item.dataset.call = String(id);
      const details = document.createElement('details');
      const summary = document.createElement('summary');
      const values = document.createElement('dl');
      values.className = 'locals';
      values.ariaLabel = `The parameters and locals of this call to ${name}`;
      values.append(
        ...localRows(
          locals.map((local) => local.name),
          false,
        ),
      );
      details.append(summary, values);
      item.append(details);
      return item;
    });
    list.replaceChildren(...calls.reverse(), mainFrame);
    const names = trace.locals.map(({ name }) => name);
    const mainLocals = byId('locals');
    const shown = [...mainLocals.querySelectorAll('[data-local]')].map((v) => v.dataset.local);
    if (names.join('\n') !== shown.join('\n')) {
      mainLocals.replaceChildren(...localRows(names, true));
    }
  }
  mainFrame.querySelector('summary').hidden = frames.length === 1;
  const items = [...list.children].reverse();
  frames.forEach((frame, depth) => {
    const details = items[depth].querySelector('details');
    const innermost = depth === frames.length - 1;
    const wasInnermost = before.length - 1 === depth && before[depth]?.id === frame.id;
    if (innermost) details.open = true;
    else if (wasInnermost || !before[depth] || before[depth].id !== frame.id) details.open = false;
    const summary = details.querySelector('summary');
    summary.textContent = innermost
      ? `${frame.name}, at line ${frame.line}`
      : `${frame.name}, at line ${frame.line}, in its call to ${frames[depth + 1].name}`;
    const earlier = before[depth]?.id === frame.id ? before[depth] : null;
    const values = details.querySelectorAll('[data-local]');
    frame.locals.forEach((_, local) => {
      const { value, state } = frameLocalState(trace, index, depth, local);
      values[local].textContent = value ?? state;
      values[local].classList.toggle(
        'changed',
        value !== null && earlier !== null && earlier.values[local] !== value,
      );
      showCells(values[local], value, earlier?.values[local] ?? null);
    });
  });
}

// The program's globals at step INDEX of TRACE, in the order they are declared, each marked where
// this step changed it; the panel is there only for a program with any.
function showGlobals(trace, index) {
  const panel = byId('globals-panel');
  panel.hidden = !trace.globals;
  if (!trace.globals) return;
  const list = byId('globals');
  const names = trace.globals.map(({ name }) => name);
  const shown = [...list.querySelectorAll('[data-local]')].map((value) => value.dataset.local);
  if (names.join('\n') !== shown.join('\n')) list.replaceChildren(...localRows(names, false));
  const values = globalsOf(trace);
  const [now, before] = [values[index], values[index - 1] ?? null];
  list.querySelectorAll('[data-local]').forEach((value, at) => {
    value.textContent = now[at];
    value.classList.toggle('changed', before !== null && before[at] !== now[at]);
    showCells(value, now[at], before?.[at] ?? null);
  });
}

// Shows a sentence, with what stands between backquotes as code.
function showWords(sentence) {
  byId('step-words').replaceChildren(
    ...sentence.split('`').map((part, index) => {
      if (index % 2 === 0) return part;
      const code = document.createElement('code');
      code.textContent = part;
      return code;
    }),
  );
}

export { framesOf };

// Shows step INDEX (from 0) of TRACE over the source box's lines; returns how deep in calls the
// step is, 0 in main.
export function showStep(trace, index) {
  const lines = sourceLines();
  const stop = trace.stops[index];
  const previous = trace.stops[index - 1];
  for (const line of byId('source').querySelectorAll('[data-line]')) {
    line.removeAttribute('aria-current');
    line.classList.remove('just-ran', 'fault', 'caller');
  }
  // The line of each call that waits for its return.
  const callers = framesOf(trace)[index].slice(0, -1);
  for (const { line } of callers) {
    byId('source').querySelector(`[data-line="${line}"]`)?.classList.add('caller');
  }
  document.querySelector('.legend-caller').hidden = callers.length === 0;
  document.querySelector('.call-steps').hidden = !trace.functions;
  const next = byId('source').querySelector(`[data-line="${stop.line}"]`);
  next.setAttribute('aria-current', 'step');
  if (previous) {
    byId('source').querySelector(`[data-line="${previous.line}"]`).classList.add('just-ran');
  }
  // At the last step of a program that stopped at a fault, the line where it stopped, which is
  // this step's or one in a call that this step's line made.
  const faultLine = index === trace.stops.length - 1 ? trace.stopped?.fault?.line : null;
  const fault = faultLine && byId('source').querySelector(`[data-line="${faultLine}"]`);
  fault?.classList.add('fault');
  document.querySelector('.legend-fault').hidden = !fault;
  showFrames(trace, index);
  showGlobals(trace, index);
  // The output so far, with its newest line in view, as a console shows it.
  const output = byId('output');
  output.textContent = stop.output;
  output.scrollTop = output.scrollHeight;
  showWords(describeStep(trace, lines, index));
  byId('step').max = String(trace.stops.length);
  byId('step').value = String(index + 1);
  byId('step').ariaValueText = `step ${index + 1} of ${trace.stops.length}`;
  byId('step-count').textContent = `Step ${index + 1} of ${trace.stops.length}`;
  showPasses(trace, lines, index);
  // Once the panel holds this step's words, whose length moves its top on a narrow screen.
  keepInView(next);
  return callers.length;
}
