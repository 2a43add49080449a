// The page's state in its address, so that a link reopens the same program at the same step:
// #variant=NAME (absent for the program itself) and step=N, counted from 1, as in
// #variant=continue-instead-of-break&step=12.

// What the address asks for: { variant, step }, with step null where none is asked.
export function readLink(hash = window.location.hash) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const step = fields.get('step');
  return {
    variant: fields.get('variant') ?? '',
    step: step === null ? null : /^[0-9]+$/.test(step) ? Number(step) : NaN,
  };
}

// Puts the state in the address in place of the one there, adding nothing to the history.
export function writeLink({ variant, step }) {
  const fields = new URLSearchParams();
  if (variant) fields.set('variant', variant);
  if (step) fields.set('step', String(step));
  const hash = fields.toString() ? `#${fields}` : '';
  if (window.location.hash !== hash) {
    window.history.replaceState(
      null,
      '',
      hash || window.location.pathname + window.location.search,
    );
  }
}
