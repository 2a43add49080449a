// The page's state in its address, so that a link reopens the same program at the same step:
// #variant=NAME (absent for the program itself) and step=N, counted from 1, as in
// #variant=continue-instead-of-break&step=12.

// What the address asks for: { variant, step, stepText }, with step null where none is asked and
// NaN where what is asked is not a number, stepText as the address has it.
export function readLink(hash = window.location.hash) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const step = fields.get('step');
  return {
    variant: fields.get('variant') ?? '',
    step: step === null ? null : /^[0-9]+$/.test(step) ? Number(step) : NaN,
    stepText: step,
  };
}

// Puts the state in the address in place of the one there, adding nothing to the history. An
// address that already says the same is left as it is, with whatever else it holds, such as the
// code of a link to the editor.
export function writeLink({ variant, step }) {
  const shown = readLink();
  if (shown.variant === (variant || '') && (shown.step ?? 0) === (step || 0)) return;
  const fields = new URLSearchParams();
  if (variant) fields.set('variant', variant);
  if (step) fields.set('step', String(step));
  const hash = fields.toString() ? `#${fields}` : '';
  window.history.replaceState(null, '', hash || window.location.pathname + window.location.search);
}
