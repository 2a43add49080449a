// Keeps the page in the browser for a visit without a network: it registers the offline worker
// of this build of the site, which keeps every file of the site at once, and names the cache in
// which the compile worker keeps the compiler. Asked for on every visit, once the page's first
// frame is drawn, so that a new build's worker takes the place of the old one.

// The build's two versions, the site's and the compiler's, name the worker (and its caches):
// another build of the site is another worker. The list is asked for past the browser's own cache,
// which may hold an earlier build's; without a network, the worker answers it from its own.
async function readVersions() {
  const response = await fetch(new URL('offline-manifest.json', import.meta.url), {
    cache: 'no-cache',
  });
  if (!response.ok)
    throw new Error(`offline-manifest.json could not be fetched (${response.status})`);
  const { version, compiler } = await response.json();
  return { version, compiler };
}

let versions = null;
let registered = null;
const cannot = (error) => {
  console.warn(`The page cannot be kept for offline use: ${error}`);
  return null;
};

// Resolves once the worker of this build is registered, or once the page has said why it cannot
// be; asked for again, it registers nothing more.
export function keepForOffline() {
  if (!('serviceWorker' in navigator)) return Promise.resolve(null);
  versions ??= readVersions();
  registered ??= versions
    .then(({ version, compiler }) => {
      const worker = new URL('offline-worker.js', import.meta.url);
      worker.search = new URLSearchParams({ version, compiler });
      return navigator.serviceWorker.register(worker);
    })
    .catch(cannot);
  return registered;
}

// Resolves to the name of the cache in which the offline worker of this build keeps the
// compiler's files, and drops those of every other build, as offline-worker.js names it: known
// once the build's versions are, while the worker is being registered. Null where there is no
// offline worker to keep it.
export function compilerCache() {
  if (!('serviceWorker' in navigator)) return Promise.resolve(null);
  keepForOffline();
  const scope = new URL('./', import.meta.url).href;
  return versions.then(
    ({ compiler }) => `early-exit at ${scope}: the compiler ${compiler}`,
    () => null,
  );
}

// Whether the offline worker answers this page's requests now, and those of the workers it starts.
export const offlineWorkerAnswers = () => Boolean(navigator.serviceWorker?.controller);
