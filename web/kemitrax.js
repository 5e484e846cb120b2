// The page: shows the pictures the worker sends on a canvas (integer
// scaling, as the SDL window), sends keys through the shared key ring,
// plays tones, and keeps the user's files (IndexedDB) with their download
// and upload. window.kemitrax exposes counters for tests and measurements.
import { keyItems } from './keys.js';
import { FileStore } from './store.js';
import { KEY, KEY_RING_BYTES, MAIL, MAILBOX_BYTES, RING_SIZE, putMail } from './protocol.js';

const canvas = document.getElementById('screen');
const ctx = canvas.getContext('2d', { alpha: false });
const statusLine = document.getElementById('status');
const fileList = document.getElementById('files');
const upload = document.getElementById('upload');
const restart = document.getElementById('restart');

const state = {
  frames: 0,
  idle: 0,          // key waits with nothing queued
  firstIdleMs: null, // page start to the first key wait (the main menu shown)
  startedMs: null,   // module instantiated, in page time
  exitCode: null,
  lastIdleMs: null,
  keysSent: 0,
  pendingSaves: 0,   // file changes not yet stored
  idleImage: null,   // the canvas at the last key wait (with ?test in the address)
  files: new Map(), // path -> {bytes, mtime}
  log: [],
};
window.kemitrax = state;
// Tests ask for the canvas as it was when the program stopped for a key.
const capture = new URLSearchParams(location.search).has('test');

let store = null;
let worker = null;
let ring = null;
let mailbox = null;
const uploads = [];

// --- Screen ---------------------------------------------------------------
function fit() {
  const box = document.getElementById('stage').getBoundingClientRect();
  const scale = Math.max(1, Math.floor(Math.min(box.width / canvas.width, box.height / canvas.height)));
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
}
window.addEventListener('resize', fit);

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
    fit();
  }
  ctx.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer), w, h), 0, 0);
  state.frames++;
}
function show(frame) {
  if (!pending) requestAnimationFrame(showPending);
  pending = frame;
}

// A picture as base64 RGBA for tests: the canvas now, or at the last key wait.
state.picture = (atWait) => {
  const img = atWait ? state.idleImage : ctx.getImageData(0, 0, canvas.width, canvas.height);
  if (!img) return null;
  let s = '';
  for (let i = 0; i < img.data.length; i += 32768) s += String.fromCharCode(...img.data.subarray(i, i + 32768));
  return { w: img.width, h: img.height, data: btoa(s) };
};

// --- Sound ----------------------------------------------------------------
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

// --- Keys -----------------------------------------------------------------
function sendItems(items) {
  if (!ring) return;
  const write = Atomics.load(ring, KEY.WRITE);
  const read = Atomics.load(ring, KEY.READ);
  if (write - read + items.length > RING_SIZE) return;  // a full buffer drops keys, as the BIOS did
  items.forEach((it, i) => { ring[KEY.DATA + ((write + i) % RING_SIZE)] = it | 0; });
  Atomics.store(ring, KEY.WRITE, write + items.length);
  Atomics.add(ring, KEY.EVENT, 1);
  Atomics.notify(ring, KEY.EVENT);
  state.keysSent += items.length;
}
state.keysPending = () => (ring ? Atomics.load(ring, KEY.WRITE) - Atomics.load(ring, KEY.READ) : 0);

// A click on the screen gives the keyboard back to the program.
document.getElementById('stage').addEventListener('mousedown', () => {
  if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
});

document.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLInputElement || (e.target instanceof HTMLButtonElement && e.key === 'Enter')) return;
  audioContext();
  if (e.key === 'Enter' && e.altKey) {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.getElementById('stage').requestFullscreen();
    e.preventDefault();
    return;
  }
  const items = keyItems(e);
  if (!items) return;
  e.preventDefault();
  sendItems(items);
});

// --- Files ----------------------------------------------------------------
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
      const url = URL.createObjectURL(new Blob([bytes]));
      const link = document.createElement('a');
      link.href = url;
      link.download = name.split('/').pop();
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
    });
    li.append(a);
    fileList.append(li);
  }
}

// Files written or loaded during this visit (a new PDF page, a plot) stand out.
const fresh = new Set();

function saved(path, bytes) {
  state.files.set(path, { bytes, mtime: Date.now() });
  fresh.add(path);
  listFiles();
  state.pendingSaves++;
  return store.put(path, bytes)
    .catch((err) => note(`Fichier ${path} non conservé : ${err}`))
    .finally(() => { state.pendingSaves--; });
}

function removed(path) {
  state.files.delete(path);
  listFiles();
  state.pendingSaves++;
  return store.remove(path).catch(() => {}).finally(() => { state.pendingSaves--; });
}

// Hands queued uploads to the worker one at a time through the mailbox.
function pumpUploads() {
  if (!uploads.length || !mailbox) return;
  const { name, bytes } = uploads[0];
  if (!putMail(mailbox, name, bytes)) { setTimeout(pumpUploads, 20); return; }
  uploads.shift();
  Atomics.add(ring, KEY.EVENT, 1);
  Atomics.notify(ring, KEY.EVENT);
  if (uploads.length) setTimeout(pumpUploads, 20);
}
state.uploadsPending = () => uploads.length + (mailbox && Atomics.load(new Int32Array(mailbox), MAIL.STATE) ? 1 : 0);

upload.addEventListener('change', async () => {
  for (const f of upload.files) {
    // Names as the program shows them: a plain file name, no folders.
    const name = f.name.replace(/[\\/:]/g, '_');
    const bytes = new Uint8Array(await f.arrayBuffer());
    if (bytes.length + name.length > MAILBOX_BYTES - MAIL.BYTES * 4) {
      note(`Fichier ${name} trop grand (${bytes.length} octets) : non chargé.`);
      continue;
    }
    await saved(name, bytes);
    uploads.push({ name, bytes });
  }
  upload.value = '';
  pumpUploads();
});

// --- The program ----------------------------------------------------------
function note(text) {
  statusLine.textContent = text;
  state.log.push(text);
}

function start() {
  restart.hidden = true;
  state.exitCode = null;
  const keyRing = new SharedArrayBuffer(KEY_RING_BYTES);
  mailbox = new SharedArrayBuffer(MAILBOX_BYTES);
  ring = new Int32Array(keyRing);
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = (e) => {
    const m = e.data;
    switch (m.type) {
      case 'frame': show(m); break;
      case 'idle':
        showPending();
        if (capture) state.idleImage = ctx.getImageData(0, 0, canvas.width, canvas.height);
        state.idle++;
        state.lastIdleMs = performance.now();
        if (state.firstIdleMs === null) state.firstIdleMs = performance.now();
        break;
      case 'started': state.startedMs = performance.now(); note(''); break;
      case 'tone': tone(m.hz); break;
      case 'bell': bell(); break;
      case 'save': saved(m.path, m.bytes); break;
      case 'remove': removed(m.path); break;
      case 'log': state.log.push(m.line); (m.error ? console.error : console.log)(m.line); break;
      case 'failed': note(`Le programme n'a pas pu démarrer : ${m.message}`); break;
      case 'exit':
        showPending();
        state.exitCode = m.code;
        tone(0);
        note(m.code === 0 ? 'Programme terminé.' : `Programme terminé (code ${m.code}).`);
        restart.hidden = false;
        worker.terminate();
        worker = null;
        break;
      default: break;
    }
  };
  worker.onerror = (e) => note(`Erreur du programme : ${e.message}`);
  const files = [...state.files.entries()].map(([p, v]) => [p, v.bytes]);
  worker.postMessage({ type: 'start', keyRing, mailbox, files, t0: 0 });
}

restart.addEventListener('click', () => { restart.blur(); start(); });

async function main() {
  if (!self.crossOriginIsolated) {
    note("La page doit être servie isolée (en-têtes COOP/COEP) : lancez « make web-serve ».");
    return;
  }
  try {
    store = await FileStore.open();
    state.files = await store.all();
  } catch (err) {
    note(`Stockage du navigateur indisponible : les fichiers ne seront pas conservés (${err}).`);
    store = { put: async () => {}, remove: async () => {} };
  }
  listFiles();
  fit();
  start();
}
main();
