// Keeps the page and the compiler in the browser, so that a later visit, online or offline,
// compiles without fetching the compiler again. Asked for only once the learner edits.
export const siteCache = 'early-exit: the page';

export async function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  try {
    await navigator.serviceWorker.register(new URL('offline-worker.js', import.meta.url));
    // What the page has loaded so far came before the worker could keep it; so did the rest of
    // the program's code, which a later run fetches and the first run has not needed.
    const loaded = performance.getEntriesByType('resource').map((entry) => entry.name);
    const page = new URL(location.href);
    page.hash = '';
    const rest = new URL('early-exit-rest.wasm', page).href;
    const cache = await caches.open(siteCache);
    await cache.addAll(
      [...new Set([page.href, rest, ...loaded])].filter(
        (url) => new URL(url).origin === location.origin && !url.includes('/compiler/'),
      ),
    );
  } catch (error) {
    console.warn(`The page cannot be kept for offline use: ${error}`);
  }
}
