// The page: loads the module and its files (from the site, or from the
// single-file page where they are embedded), runs the program on this
// thread (program.js), shows its pictures on one 4:3 stage scaled as the
// SDL window does, sends keys from the keyboard or the on-screen pad, plays
// tones, and keeps the user's files (store.js) with their download, upload,
// zip and import. window.kemitrax exposes counters for tests and measurements.
import { PAD_KEYS, charItems, keyItems } from './keys.js';
import { Program } from './program.js';
import { DATA_FILES, FONT_FILES, HOME_DIR, OPTIONAL_FILES, TAP, item } from './protocol.js';
import { FileStore, NO_STORE } from './store.js';
import { makeZip, readZip } from './zip.js';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const ctx = canvas.getContext('2d', { alpha: false });
const stage = $('stage');
const statusLine = $('status');
const banner = $('banner');
const fileList = $('files');
const upload = $('upload');
const importer = $('import');
const restart = $('restart');
const pad = $('pad');
const typing = $('typing');

const state = {
  frames: 0,
  idle: 0,           // key waits with nothing queued
  firstIdleMs: null, // page start to the first key wait (the main menu shown)
  startedMs: null,   // module compiled, in page time
  exitCode: null,
  lastIdleMs: null,
  keysSent: 0,
  pendingSaves: 0,   // file changes not yet stored
  idleImage: null,   // the canvas at the last key wait (with ?test in the address)
  files: new Map(),  // path -> {bytes, mtime}
  stored: new Set(), // paths known to be in the store (only those may go when another tab removes them)
  scale: null,       // the stage's whole factor, 0 when shrunk to fit
  dpr: null,         // the device-pixel ratio it was worked out for
  log: [],
};
window.kemitrax = state;
// Tests ask for the canvas as it was when the program stopped for a key.
const capture = new URLSearchParams(location.search).has('test');

let store = NO_STORE;
let program = null;

// --- Messages ---------------------------------------------------------------
function note(text) {
  statusLine.textContent = text;
  if (text) state.log.push(text);
}
// What must stay in sight (storage unavailable or refused): above the stage,
// never replaced by the program's own messages.
function warn(text) {
  banner.hidden = false;
  banner.textContent = banner.textContent ? `${banner.textContent} ${text}` : text;
  state.log.push(text);
}

// --- Screen -----------------------------------------------------------------
// One 4:3 stage for every screen (the 640 x 400 text screen is stretched to
// it as a monitor showed it): the largest whole factor of 640 x 480 that fits
// in device pixels, so that every pixel is the same size at any display
// scaling, or shrunk smoothly to fit when even 1x does not; never cut.
const BASE_W = 640, BASE_H = 480;
function fit() {
  const dpr = window.devicePixelRatio || 1;
  const box = stage.getBoundingClientRect();
  const W = Math.floor(box.width * dpr), H = Math.floor(box.height * dpr);
  if (W <= 0 || H <= 0) return;
  const scale = Math.floor(Math.min(W / BASE_W, H / BASE_H));
  let w, h;
  if (scale >= 1) {
    w = BASE_W * scale;
    h = BASE_H * scale;
  } else if (W * BASE_H <= H * BASE_W) {
    w = W;
    h = Math.floor((BASE_H * W) / BASE_W);
  } else {
    h = H;
    w = Math.floor((BASE_W * H) / BASE_H);
  }
  // Whole device pixels from the stage's own (possibly fractional) corner.
  const x0 = box.left * dpr, y0 = box.top * dpr;
  const left = Math.round(x0 + (W - w) / 2) - x0, top = Math.round(y0 + (H - h) / 2) - y0;
  Object.assign(canvas.style, { width: `${w / dpr}px`, height: `${h / dpr}px`, left: `${left / dpr}px`, top: `${top / dpr}px` });
  canvas.classList.toggle('shrunk', scale < 1);
  state.scale = Math.max(0, scale);
  state.dpr = dpr;
}
window.addEventListener('resize', layout);
// A change of display scaling (zoom, another monitor) may change no CSS
// size and, in some browsers, fire no event.
setInterval(() => { if ((window.devicePixelRatio || 1) !== state.dpr) fit(); }, 500);
if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(stage);

// Pictures arrive up to 60 a second while the program draws; only the
// latest is put on the canvas, at the next display refresh, or at once when
// the program stops for a key.
let pending = null;
function showPending() {
  if (!pending) return;
  const { w, h, pixels } = pending;
  pending = null;
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  ctx.putImageData(new ImageData(pixels, w, h), 0, 0);
  state.frames++;
}
function present(w, h, view) {
  if (!pending) requestAnimationFrame(showPending);
  pending = { w, h, pixels: new Uint8ClampedArray(view) };
}

// A picture as base64 RGBA for tests: the canvas now, or at the last key wait.
state.picture = (atWait) => {
  const img = atWait ? state.idleImage : ctx.getImageData(0, 0, canvas.width, canvas.height);
  if (!img) return null;
  let s = '';
  for (let i = 0; i < img.data.length; i += 32768) s += String.fromCharCode(...img.data.subarray(i, i + 32768));
  return { w: img.width, h: img.height, data: btoa(s) };
};

// --- Sound ------------------------------------------------------------------
let audio = null;
let osc = null;
function audioContext() {
  if (!audio) {
    try { audio = new AudioContext(); } catch { audio = null; }
  }
  if (audio && audio.state === 'suspended') audio.resume();
  return audio;
}
function tone(hz) {
  if (osc) { osc.stop(); osc = null; }
  const a = audio;  // made on the first key: a page may not start sound by itself
  if (!a || hz <= 0) return;
  const gain = a.createGain();
  gain.gain.value = 0.08;
  gain.connect(a.destination);
  osc = a.createOscillator();
  osc.type = 'square';
  osc.frequency.value = hz;
  osc.connect(gain);
  osc.start();
}
function bell() {
  const a = audio;
  if (!a) return;
  const gain = a.createGain();
  gain.gain.value = 0.08;
  gain.connect(a.destination);
  const o = a.createOscillator();
  o.type = 'square';
  o.frequency.value = 800;
  o.connect(gain);
  o.start();
  o.stop(a.currentTime + 0.1);
}

// --- Keys -------------------------------------------------------------------
function sendItems(items) {
  if (!program || !items.length) return;
  if (program.keys.push(items)) state.keysSent += items.length;  // a full buffer drops keys, as the BIOS did
}
state.keysPending = () => (program ? program.keys.items.length : 0);
state.pauseBytes = () => (program ? program.pauser.mostSaved : 0);
state.uploadsPending = () => 0;  // uploads reach the program's folder at once

// The keyboard belongs to the program unless a control of the page has it.
const ownsKeys = (t) => !(t instanceof HTMLInputElement || t instanceof HTMLButtonElement ||
  t instanceof HTMLAnchorElement || t instanceof HTMLSelectElement);
function focusScreen() {
  if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
}
stage.addEventListener('mousedown', (e) => { if (e.target !== typing) { e.preventDefault(); focusScreen(); } });

document.addEventListener('keydown', (e) => {
  if (e.target === typing) return;
  if (!ownsKeys(e.target)) return;
  audioContext();
  if (e.key === 'Enter' && e.altKey && !e.ctrlKey) {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
    e.preventDefault();
    return;
  }
  const items = keyItems(e);
  if (!items) return;  // the browser's: reload, find, copy, developer tools...
  e.preventDefault();
  sendItems(items);
});

// A tap (or click) on a cell of the menu bar of the text screen picks it:
// the module works out the keys from the screen it shows.
canvas.addEventListener('pointerup', (e) => {
  if (!e.isPrimary || e.button !== 0 || canvas.height !== 400) return;
  const r = canvas.getBoundingClientRect();
  const col = Math.floor(((e.clientX - r.left) / r.width) * 80);
  const row = Math.floor(((e.clientY - r.top) / r.height) * 25);
  if (col < 0 || col >= 80 || row < 0 || row >= 25) return;
  audioContext();
  sendItems([item(TAP, (row << 8) | col)]);
});

// --- On-screen pad (touch screens) -----------------------------------------
function showPad(on) {
  pad.hidden = !on;
  layout();
}
pad.addEventListener('pointerdown', (e) => {
  const b = e.target.closest('button');
  if (!b) return;
  e.preventDefault();  // keeps the focus (and the system keyboard) where it is
  audioContext();
  if (b.id === 'raise-keyboard') {
    typing.value = '';
    typing.focus({ preventScroll: true });
    return;
  }
  if (b.dataset.key) sendItems(PAD_KEYS[b.dataset.key]);
  else if (b.dataset.char) sendItems(charItems(b.dataset.char));
});
pad.addEventListener('click', (e) => e.preventDefault());
// The system keyboard types into a hidden field; what it types goes to the program.
typing.addEventListener('beforeinput', (e) => {
  if (e.inputType === 'deleteContentBackward') sendItems(PAD_KEYS.Backspace);
  else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') sendItems(PAD_KEYS.Enter);
  else if (e.data && !e.isComposing) sendItems(charItems(e.data));
  else return;
  e.preventDefault();
});
typing.addEventListener('compositionend', (e) => { if (e.data) sendItems(charItems(e.data)); typing.value = ''; });
typing.addEventListener('keydown', (e) => {
  const items = ['Enter', 'Escape', 'Backspace', 'Tab'].includes(e.key) || e.key.startsWith('Arrow') ? keyItems(e) : null;
  if (!items) return;
  e.preventDefault();
  sendItems(items);
});
$('toggle-pad').addEventListener('click', (e) => { state.padDismissed = !pad.hidden; showPad(pad.hidden); e.currentTarget.blur(); focusScreen(); });
const touchScreen = () => navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
window.addEventListener('touchstart', () => { if (pad.hidden && !state.padDismissed) showPad(true); }, { once: true, passive: true });

// The pad beside the stage in landscape, under it in portrait.
function layout() {
  document.body.classList.toggle('portrait', !pad.hidden && innerHeight > innerWidth);
  fit();
}

// --- Files ------------------------------------------------------------------
// Files written or loaded during this visit (a new PDF page, a plot) stand out.
const fresh = new Set();

function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes]));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function listFiles() {
  fileList.replaceChildren();
  const names = [...state.files.keys()].sort();
  if (!names.length) {
    const li = document.createElement('li');
    li.textContent = 'aucun fichier';
    li.className = 'none';
    fileList.append(li);
  }
  for (const name of names) {
    const { bytes } = state.files.get(name);
    const li = document.createElement('li');
    if (fresh.has(name)) li.className = 'fresh';
    const a = document.createElement('a');
    a.textContent = name;
    a.title = `${bytes.length} octets — télécharger`;
    a.href = '#';
    a.addEventListener('click', (e) => {
      e.preventDefault();
      download(name.split('/').pop(), bytes);
      focusScreen();
    });
    li.append(a);
    fileList.append(li);
  }
}

function track(promise) {
  state.pendingSaves++;
  return promise.finally(() => { state.pendingSaves--; });
}

// A file the program wrote (or the user loaded): kept at once.
function saved(path, bytes) {
  const mtime = Math.max(Date.now(), (state.files.get(path)?.mtime ?? 0) + 1);
  state.files.set(path, { bytes, mtime });
  fresh.add(path);
  listFiles();
  return track(store.put(path, bytes, mtime).then(() => { if (store !== NO_STORE) state.stored.add(path); },
    (err) => warn(`Fichier ${path} non conservé : ${err}.`)));
}

function removed(path) {
  state.files.delete(path);
  state.stored.delete(path);
  listFiles();
  return track(store.remove(path).catch(() => {}));
}

// A change another tab made: into this tab's folder, so that its next save
// (the graph archive above all) builds on it instead of writing it over.
function changedElsewhere(path, value) {
  const mine = state.files.get(path);
  if (value) {
    state.stored.add(path);
    if (mine && mine.mtime >= value.mtime) return;
    state.files.set(path, value);
    if (program) program.fs.addFile(`${HOME_DIR}/${path}`, value.bytes);
  } else {
    if (!mine || !state.stored.has(path)) return;  // never stored: this tab's own, kept
    state.stored.delete(path);
    state.files.delete(path);
    if (program) program.fs.dropFile(`${HOME_DIR}/${path}`);
  }
  listFiles();
}
// What the other tabs changed while this one was in the background.
async function refresh() {
  if (store === NO_STORE) return;
  try {
    const all = await store.all();
    for (const [path, value] of all) changedElsewhere(path, value);
    if (state.pendingSaves === 0) for (const path of [...state.files.keys()]) if (!all.has(path)) changedElsewhere(path, null);
  } catch { /* kept as it is */ }
}
window.addEventListener('focus', refresh);
document.addEventListener('visibilitychange', () => { if (!document.hidden) refresh(); });

// Names as the program shows them: a plain file name, no folders.
const plainName = (name) => name.replace(/[\\/:]/g, '_');
function putInFolder(path, bytes) {
  saved(path, bytes);
  if (program) program.fs.addFile(`${HOME_DIR}/${path}`, bytes);
}

upload.addEventListener('change', async () => {
  for (const f of upload.files) putInFolder(plainName(f.name), new Uint8Array(await f.arrayBuffer()));
  upload.value = '';
  upload.blur();
  focusScreen();
});

$('download-all').addEventListener('click', (e) => {
  e.currentTarget.blur();
  const entries = [...state.files.entries()].sort(([a], [b]) => (a < b ? -1 : 1))
    .map(([name, v]) => ({ name, bytes: v.bytes, mtime: v.mtime }));
  if (!entries.length) note('Aucun fichier à télécharger.');
  else download('kemitrax-fichiers.zip', makeZip(entries));
  focusScreen();
});

importer.addEventListener('change', async () => {
  const f = importer.files[0];
  importer.value = '';
  importer.blur();
  focusScreen();
  if (!f) return;
  try {
    const entries = await readZip(new Uint8Array(await f.arrayBuffer()));
    let n = 0;
    for (const { name, bytes } of entries) {
      const parts = name.split('/').filter((p) => p && p !== '.');
      if (!parts.length || parts.includes('..') || name.startsWith('/')) continue;
      putInFolder(parts.join('/'), bytes);
      ++n;
    }
    note(`${n} fichier${n > 1 ? 's' : ''} importé${n > 1 ? 's' : ''} de ${f.name}.`);
  } catch (err) {
    note(`${f.name} non importé : ${err.message}.`);
  }
});

// --- Loading ----------------------------------------------------------------
// The single-file page carries every file as base64 (kemitrax.html, for
// file:// or a USB stick); the site fetches them beside the page.
function embedded() {
  const el = document.getElementById('kx-embedded');
  return el ? JSON.parse(el.textContent) : null;
}
function fromBase64(text) {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
  return out;
}

// {name: bytes} of names; an optional file that is absent is left out.
async function loadFiles(names, optional, onProgress) {
  const inside = embedded();
  if (inside) {
    const out = {};
    for (const n of [...names, ...optional]) if (inside[n] !== undefined) out[n] = fromBase64(inside[n]);
    onProgress(1);
    return out;
  }
  // Uncompressed sizes written into the page by the build, for the progress bar.
  const sizes = window.KX_SIZES || {};
  const total = [...names, ...optional].reduce((n, f) => n + (sizes[f] || 0), 0);
  let got = 0;
  const one = async (name, isOptional) => {
    const r = await fetch(name);
    if (!r.ok) {
      if (isOptional && r.status === 404) return [name, null];
      throw new Error(`${name} : ${r.status} ${r.statusText}`);
    }
    if (!r.body || !total) return [name, new Uint8Array(await r.arrayBuffer())];
    const reader = r.body.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      length += value.length;
      got += value.length;
      onProgress(Math.min(1, got / total));
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    return [name, bytes];
  };
  const list = await Promise.all([...names.map((n) => one(n, false)), ...optional.map((n) => one(n, true))]);
  onProgress(1);
  return Object.fromEntries(list.filter(([, b]) => b));
}

// --- The program ------------------------------------------------------------
let assets = null;

function start() {
  restart.hidden = true;
  state.exitCode = null;
  const files = [...state.files.entries()].map(([p, v]) => [p, v.bytes]);
  const { module, data, fonts } = assets;
  program = new Program({
    module, data, fonts, files,
    host: {
      present,
      idle: () => {
        showPending();
        if (capture) state.idleImage = ctx.getImageData(0, 0, canvas.width, canvas.height);
        state.idle++;
        state.lastIdleMs = performance.now();
        if (state.firstIdleMs === null) state.firstIdleMs = performance.now();
      },
      tone, bell,
      save: saved,
      remove: removed,
      log: (line, isError) => { state.log.push(line); (isError ? console.error : console.log)(line); },
    },
  });
  const running = program;
  running.run().then((code) => {
    if (program !== running) return;
    showPending();
    state.exitCode = code;
    tone(0);
    note(code === 0 ? 'Programme terminé.' : `Programme terminé (code ${code}).`);
    restart.hidden = false;
    program = null;
  }, (err) => {
    state.exitCode = 70;
    note(`Erreur du programme : ${err && err.message ? err.message : err}`);
    console.error(err);
    restart.hidden = false;
    program = null;
  });
}

restart.addEventListener('click', () => { restart.blur(); start(); focusScreen(); });

async function openStore() {
  if (typeof indexedDB === 'undefined') throw new Error('IndexedDB absent');
  // Some browsers never answer in some modes: the program starts anyway.
  const late = new Promise((_, reject) => setTimeout(() => reject(new Error('pas de réponse')), 5000));
  const s = await Promise.race([FileStore.open(changedElsewhere), late]);
  state.files = await s.all();
  state.stored = new Set(state.files.keys());
  return s;
}

async function main() {
  if (touchScreen()) showPad(true);
  else layout();
  const progress = $('progress');
  try {
    store = await openStore();
  } catch (err) {
    store = NO_STORE;
    warn(`Stockage du navigateur indisponible : les fichiers ne seront pas conservés après la visite (${err && err.message ? err.message : err}). « Tout télécharger » les emporte.`);
  }
  if (store !== NO_STORE && navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then((kept) => { state.persisted = kept; }, () => { state.persisted = false; });
  }
  listFiles();
  try {
    const FONTS = FONT_FILES.map((n) => `fonts/${n}`);
    const got = await loadFiles(['kemitrax.wasm', ...DATA_FILES, ...FONTS], OPTIONAL_FILES, (f) => { progress.value = f; });
    const module = await WebAssembly.compile(got['kemitrax.wasm']);
    const data = Object.fromEntries([...DATA_FILES, ...OPTIONAL_FILES].filter((n) => got[n]).map((n) => [n, got[n]]));
    const fonts = Object.fromEntries(FONT_FILES.map((n) => [n, got[`fonts/${n}`]]));
    assets = { module, data, fonts };
  } catch (err) {
    $('loading-text').textContent = `Le programme n'a pas pu se charger : ${err && err.message ? err.message : err}`;
    progress.hidden = true;
    return;
  }
  $('loading').hidden = true;
  state.startedMs = performance.now();
  start();
  focusScreen();
  // Offline after the first visit, and installable (a tablet's home screen).
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('sw.js').then(() => { state.serviceWorker = true; }, () => {});
  }
}
main();
