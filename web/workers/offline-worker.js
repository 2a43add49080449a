// The page's service worker: it answers the compiler's files from the cache once fetched (they
// change only with the compiler's version), and the page's own files from the network while
// there is one and from the cache when there is not.
const siteCache = 'early-exit: the page';
const compilerCache = 'early-exit: the compiler';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

async function fromCacheFirst(request) {
  const cache = await caches.open(compilerCache);
  const kept = await cache.match(request);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

async function fromNetworkFirst(request) {
  const cache = await caches.open(siteCache);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (offline) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    throw offline;
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  const inCompiler = url.pathname.startsWith(new URL('compiler/', scope).pathname);
  event.respondWith(inCompiler ? fromCacheFirst(event.request) : fromNetworkFirst(event.request));
});
