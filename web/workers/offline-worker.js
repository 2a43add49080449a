// The page's service worker, which keeps the page for a visit without a network. Installed, it
// keeps every file of the site but the compiler's, as the build listed them in
// offline-manifest.json, whatever the learner has done on the page so far; the page's own files
// come from the network while there is one, and from those kept when there is not. The compiler's
// files (116 MB, with what the build prepared for it) are kept in a cache of their own once the
// editor has opened, when the compile worker fetches them, and answered from there from then on:
// they change only with the compiler and what the build prepares for it. The compile worker reads
// the compiler's modules through this worker, since the browser keeps the machine code that it
// compiles a module into beside a response that a service worker gave from its cache.
//
// The page registers the worker with the two versions of its build in the address
// (offline-worker.js?version=...&compiler=...), and the caches are named after them: a new build
// is a new worker, which keeps its files afresh and then drops those of every other build, so
// that the files of two builds never mix. Every address is resolved against the worker's scope,
// so that the site works at any path, and the caches are named after it too, so that two copies
// of the site on one host leave each other's alone.
const scope = self.registration.scope;
const versions = new URL(location.href).searchParams;
const named = (what) => `early-exit at ${scope}: ${what}`;
const pageCache = named(`the page ${versions.get('version')}`);
const compilerCache = named(`the compiler ${versions.get('compiler')}`);
// What workers before these versions kept, under names of no version.
const unversioned = ['early-exit: the page', 'early-exit: the compiler'];

const manifestUrl = new URL('offline-manifest.json', scope).href;
const compilerUrl = new URL('compiler/', scope).href;

const hex = (buffer) =>
  Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

// The response for URL as the server has it now, past the browser's own cache, which may still
// hold a file of an earlier build.
async function fetchAfresh(url) {
  const response = await fetch(url, { cache: 'no-cache' });
  if (!response.ok) throw new Error(`${url} could not be fetched (${response.status})`);
  return response;
}

// The file at ADDRESS in the site, checked against HASH, the SHA-256 of its content as the
// build listed it: a file of another build, which a host being updated may serve meanwhile, fails
// the whole install, and the worker before this one goes on. It is kept as a response of its
// own, not as one that a redirect led to, which a visit to the page would refuse.
async function fetchChecked(address, hash) {
  const url = new URL(address, scope).href;
  const response = await fetchAfresh(url);
  const body = await response.arrayBuffer();
  if (hex(await crypto.subtle.digest('SHA-256', body)) !== hash) {
    throw new Error(`${address} is not the file that this build of the site listed`);
  }
  const { status, statusText, headers } = response;
  return [url, new Response(body, { status, statusText, headers })];
}

async function keepTheSite() {
  const manifestResponse = await fetchAfresh(manifestUrl);
  const manifest = await manifestResponse.clone().json();
  if (
    manifest.version !== versions.get('version') ||
    manifest.compiler !== versions.get('compiler')
  ) {
    throw new Error('the site has been built again since this worker was registered');
  }
  // Each of its files, and the page again at the site's own address, as it is opened.
  const files = [...Object.entries(manifest.files), ['', manifest.files['index.html']]];
  const fetched = await Promise.all(files.map(([address, hash]) => fetchChecked(address, hash)));
  const cache = await caches.open(pageCache);
  await Promise.all(fetched.map(([url, response]) => cache.put(url, response)));
  await cache.put(manifestUrl, manifestResponse);
}

async function dropOtherBuilds() {
  const kept = [pageCache, compilerCache];
  const names = await caches.keys();
  await Promise.all(
    names
      .filter(
        (name) =>
          (name.startsWith(named('')) && !kept.includes(name)) || unversioned.includes(name),
      )
      .map((name) => caches.delete(name)),
  );
}

self.addEventListener('install', (event) =>
  event.waitUntil(keepTheSite().then(() => self.skipWaiting())),
);
self.addEventListener('activate', (event) =>
  event.waitUntil(dropOtherBuilds().then(() => self.clients.claim())),
);

// The compiler's files are kept as they are first fetched, and answered from the cache from then
// on. The compile worker fetches those that it has not kept past every cache (cache: 'no-cache'),
// and this one's too, which could answer with another build's file while a new build's worker is
// being installed; it keeps them itself, as it reads them.
async function fromCompilerCache(request) {
  if (request.cache === 'no-cache') return fetch(request);
  const cache = await caches.open(compilerCache);
  const kept = await cache.match(request);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

// The page's own files are kept only as a whole, when the worker is installed: a response from
// the network now, which may be of a newer build, is not kept with them.
async function fromNetworkFirst(request) {
  try {
    return await fetch(request);
  } catch (offline) {
    const kept = await caches.match(request, { cacheName: pageCache, ignoreSearch: true });
    if (kept) return kept;
    throw offline;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || !request.url.startsWith(scope)) return;
  event.respondWith(
    request.url.startsWith(compilerUrl) ? fromCompilerCache(request) : fromNetworkFirst(request),
  );
});
