// Keeps the page in the browser for a visit without a network: it registers the offline worker
// of this build of the site, which keeps every file of the site at once, and the compiler once the
// learner has compiled. Asked for on every visit, once the page's first frame is drawn, so that a
// new build's worker takes the place of the old one.

// The build's two versions, the site's and the compiler's, name the worker (and its caches):
// another build of the site is another worker. The list is asked for past the browser's own cache,
// which may hold an earlier build's; without a network, the worker answers it from its own.
async function register() {
  const response = await fetch(new URL('offline-manifest.json', import.meta.url), {
    cache: 'no-cache',
  });
  if (!response.ok)
    throw new Error(`offline-manifest.json could not be fetched (${response.status})`);
  const { version, compiler } = await response.json();
  const worker = new URL('offline-worker.js', import.meta.url);
  worker.search = new URLSearchParams({ version, compiler });
  await navigator.serviceWorker.register(worker);
}

let registered = null;

// Resolves once the worker of this build is registered, or once the page has said why it cannot
// be; asked for again, it registers nothing more.
export function keepForOffline() {
  if (!('serviceWorker' in navigator)) return Promise.resolve();
  registered ??= register().catch((error) => {
    console.warn(`The page cannot be kept for offline use: ${error}`);
  });
  return registered;
}
