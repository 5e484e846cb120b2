// Offline after the first visit: the site's files are kept in a cache named
// after the build, and served from it when the network fails. The network
// comes first, so a new build is seen at once when online.
const VERSION = 'kx-site-dev';  // the build writes its own
const FILES = ['./', 'index.html', 'kemitrax.js', 'program.js', 'asyncify.js', 'keys.js', 'protocol.js', 'store.js',
  'wasi.js', 'zip.js', 'kemitrax.wasm', 'conf.fic', 'mesc.fic', 'mesm.fic', 'mesl.fic', 'fic1.fic', 'pka.fic',
  'pks.fic', 'aide.fic', 'fonts/default8x16.psf', 'fonts/cp865-8x8.psf', 'fonts/cp850-8x8.psf', 'icon.svg',
  'kemitrax.webmanifest'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(VERSION).then(async (cache) => {
    // One missing file (the optional help pages) does not stop the others.
    await Promise.all(FILES.map((f) => cache.add(f).catch(() => {})));
  }).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('kx-site-') && n !== VERSION).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  e.respondWith(fetch(req).then((r) => {
    if (r.ok) {
      const copy = r.clone();
      caches.open(VERSION).then((cache) => cache.put(req, copy)).catch(() => {});
    }
    return r;
  }).catch(async () => (await caches.match(req, { ignoreSearch: true })) || Response.error()));
});
