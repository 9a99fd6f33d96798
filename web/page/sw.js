// Keeps the game for offline play: everything is fetched once at install, then served from
// the cache first (the query string of index.html is ignored). The cache name carries the
// build's fingerprint (Site.cmake writes it), so a new build replaces the old files.
var CACHE = 'sorvel-@BUILD@';
var FILES = ['./', 'index.html', 'sorvel.js', 'sorvel.wasm', 'sorvel.data', 'manifest.webmanifest',
             'icon-192.png', 'icon-512.png'];
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.startsWith('sorvel-') && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});
self.addEventListener('fetch', function (event) {
  var url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, {ignoreSearch: true}).then(function (hit) {
      return hit || fetch(event.request);
    });
  }));
});
