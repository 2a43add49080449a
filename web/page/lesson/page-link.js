// The page's state in its address, so that a link reopens the same program at the same step:
// #variant=NAME (absent for the program itself) and step=N, counted from 1, as in
// #variant=continue-instead-of-break&step=12; or, for the learner's own program, code=CODE, the
// base64url of its text, as in #code=...&step=3.

// What the address asks for: { variant, code, step, stepText }, with code null where it holds
// none, step null where none is asked and NaN where what is asked is not a number, stepText as
// the address has it.
export function readLink(hash = window.location.hash) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const step = fields.get('step');
  return {
    variant: fields.get('variant') ?? '',
    code: fields.get('code'),
    step: step === null ? null : /^[0-9]+$/.test(step) ? Number(step) : NaN,
    stepText: step,
  };
}

// Puts the state in the address in place of the one there, adding nothing to the history. An
// address that already says the same is left as it is, with whatever else it holds, such as the
// code of a link to the editor.
export function writeLink({ variant = '', code = null, step }) {
  const shown = readLink();
  const same = shown.variant === variant && (code === null || shown.code === code);
  if (same && (shown.step ?? 0) === (step || 0)) return;
  const fields = new URLSearchParams();
  if (variant) fields.set('variant', variant);
  if (code) fields.set('code', code);
  if (step) fields.set('step', String(step));
  const hash = fields.toString() ? `#${fields}` : '';
  window.history.replaceState(null, '', hash || window.location.pathname + window.location.search);
}
