// The page's state in its address, so that a link reopens the same program at the same step:
// #variant=NAME (absent for the program itself) and step=N, counted from 1, as in
// #variant=continue-instead-of-break&step=12; or, for the learner's own program, code=CODE, the
// base64url of its text, and input=INPUT, the base64url of what it reads from std::cin where the
// Input box holds anything, as in #code=...&input=...&step=3.

// The text of a link's code, the base64url of its UTF-8 text without padding, as the editor's
// "Share" writes it; null where ENCODED is not that.
export function decodeCode(encoded) {
  try {
    const binary = atob(encoded.replaceAll('-', '+').replaceAll('_', '/'));
    return new TextDecoder('utf-8', { fatal: true }).decode(
      Uint8Array.from(binary, (c) => c.charCodeAt(0)),
    );
  } catch {
    return null;
  }
}

// The step that TEXT names: null for none, NaN where it is not a whole number.
const stepNumber = (text) => (text === null ? null : /^-?[0-9]+$/.test(text) ? Number(text) : NaN);

// What the address asks for: { variant, code, source, input, inputText, step, stepText }: code
// as the address has it, and source its text, null where it holds none or where what it holds
// cannot be read; input and inputText alike, but inputText '' where it holds none; step as
// stepNumber reads it, and stepText as the address has it.
export function readLink(hash = window.location.hash) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const code = fields.get('code');
  const input = fields.get('input');
  const step = fields.get('step');
  return {
    variant: fields.get('variant') ?? '',
    code,
    source: code === null ? null : decodeCode(code),
    input,
    inputText: input === null ? '' : decodeCode(input),
    step: stepNumber(step),
    stepText: step,
  };
}

// The step that a link asks for, STEPTEXT as the address has it (null for none), of a program,
// WHICH, that has STOPS steps: { step, note }. A step that the program has is opened as it is;
// any other opens the program at its start, and the note says why, in the same words for every
// kind of link.
export function linkedStep(stepText, stops, which) {
  const step = stepNumber(stepText);
  if (step === null) return { step: null, note: '' };
  if (step >= 1 && step <= stops) return { step, note: '' };
  const note = Number.isNaN(step)
    ? `The step “${stepText}” is not a number`
    : `There is no step ${step}: ${which} has ${stops} steps`;
  return { step: 1, note: `${note}, so this is ${which} at its start.` };
}

// Puts the state in the address in place of the one there, adding nothing to the history. An
// address that already says the same is left as it is, with whatever else it holds, such as the
// code of a link to the editor. INPUT, as CODE, is as the address holds it: none where empty.
export function writeLink({ variant = '', code = null, input = null, step }) {
  const shown = readLink();
  const same =
    shown.variant === variant &&
    (code === null || (shown.code === code && (shown.input || null) === (input || null)));
  if (same && (shown.step ?? 0) === (step || 0)) return;
  const fields = new URLSearchParams();
  if (variant) fields.set('variant', variant);
  if (code) fields.set('code', code);
  if (code && input) fields.set('input', input);
  if (step) fields.set('step', String(step));
  const hash = fields.toString() ? `#${fields}` : '';
  window.history.replaceState(null, '', hash || window.location.pathname + window.location.search);
}
