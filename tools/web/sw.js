// The service worker: keeps one whole build of the game on the phone so it
// starts without a network. tools/web/stamp-sw fills BUILD with the build's
// version (a hash of every file) and each file's SHA-256; the cache is named
// after the version. A new build is fetched and checked file by file before
// it may replace the old one, so a page never gets a mix of two builds.
'use strict';
const BUILD = { version: 'unstamped', files: {} };
const CACHE = 'selkora-' + BUILD.version;
const scope = new URL(self.registration.scope);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function fetchChecked(cache, name) {
  const url = new URL(name, scope);
  // Revalidated: a copy in the HTTP cache may be of the last build.
  const response = await fetch(url, { cache: 'no-cache' });
  if (!response.ok) throw new Error(`selkora: ${name}: HTTP ${response.status}`);
  const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  if (digest !== BUILD.files[name]) throw new Error(`selkora: ${name} is not of build ${BUILD.version}`);
  await cache.put(url, response);
}

async function install() {
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(Object.keys(BUILD.files).map((name) => fetchChecked(cache, name)));
  } catch (err) {
    // A half-filled cache is never used; the next start tries again.
    await caches.delete(CACHE);
    throw err;
  }
}

self.addEventListener('install', (event) => event.waitUntil(install()));

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name.startsWith('selkora-') && name !== CACHE) await caches.delete(name);
  }
})()));

// The page asks for this at its start, before it loads the game, when it finds a new build waiting.
self.addEventListener('message', (event) => {
  if (event.data === 'selkora-activate') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (request.mode === 'navigate' && name === '') name = 'index.html';
  if (!Object.prototype.hasOwnProperty.call(BUILD.files, name)) return;
  event.respondWith((async () => {
    const cached = await (await caches.open(CACHE)).match(new URL(name, scope));
    return cached || fetch(request);
  })());
});
