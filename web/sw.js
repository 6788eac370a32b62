// Keeps the page working offline once it has been loaded: every file it
// fetches from its own site is kept, the network asked first, the kept copy
// used when there is no network.
const CACHE = 'quenrik4-web';

// What a first visit needs, kept as soon as the worker is installed; the
// residues' orientation records (the largest table) are kept once a
// superheavy reaction has fetched them.
const PAGE = ['./', 'index.html', 'style.css', 'app.js', 'engine.js', 'plot.js', 'reaction.js', 'generator.js',
  'generator-worker.js', 'residues-worker.js', 'quenrik4-web.js', 'quenrik4-web.wasm', 'quenrik4-barriers-web.js', 'quenrik4-barriers-web.wasm',
  'quenrik4-residues-web.js', 'quenrik4-residues-web.wasm', 'data/ETF2_SkM.txt',
  'data/proximity-1977.txt', 'data/Mexcess.WS4.gz', 'data/oriented-barriers.txt.gz', 'data/deformations.txt.gz',
  'data/measured/index.json', 'data/calibrated-bands.txt', 'data/measured/residues/index.json',
  'data/wmm/superheavy_gs_WMM.dat.gz', 'data/wmm/superheavy_saddles_Bf_WMM.dat.gz', 'data/residues-parameters.txt',
  'data/calibrated-capture.txt'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(PAGE)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      try {
        const response = await fetch(request);
        if (response.ok) await cache.put(request, response.clone());
        return response;
      } catch (error) {
        const kept = await cache.match(request, { ignoreSearch: true });
        if (kept) return kept;
        throw error;
      }
    })(),
  );
});
