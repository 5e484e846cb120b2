// The program's thread: fetches the module, its data files and fonts, lays
// out the file system and runs kemitrax.wasm to its end. Its blocking key
// wait is an Atomics.wait on the key ring the page fills.
import { DATA_FILES, FONT_DIR, FONT_FILES, HOME_DIR, KEY, PROGRAM_DIR, RING_SIZE, layOut, takeMail } from './protocol.js';
import { MemFS, Wasi, wasiImports } from './wasi.js';

async function fetchBytes(url) {
  const r = await fetch(url);
  if (!r.ok) throw new Error(`${url} : ${r.status} ${r.statusText}`);
  return new Uint8Array(await r.arrayBuffer());
}

function run({ keyRing, mailbox, files, module, data, fonts, t0 }) {
  const ring = new Int32Array(keyRing);
  const fs = new MemFS();
  layOut(fs, { data, fonts, files });
  fs.onSave = (path, bytes) => postMessage({ type: 'save', path, bytes }, [bytes.buffer]);
  fs.onRemove = (path) => postMessage({ type: 'remove', path });

  const now = () => performance.now() - t0;
  const wasi = new Wasi({
    args: [`${PROGRAM_DIR}/kemitrax`],
    env: { KX_FONT_DIR: FONT_DIR, HOME: HOME_DIR },
    fs,
    stdout: (line) => postMessage({ type: 'log', line }),
    stderr: (line) => postMessage({ type: 'log', line, error: true }),
  });

  // A file the page put in the mailbox goes into the user's folder.
  const takeUpload = () => {
    const got = takeMail(mailbox);
    if (got) fs.addFile(`${HOME_DIR}/${got.name}`, got.bytes);
  };

  let memory = null;
  const kx = {
    take_keys: (ptr, cap, timeout) => {
      takeUpload();
      fs.flush();
      let event = Atomics.load(ring, KEY.EVENT);
      let read = Atomics.load(ring, KEY.READ);
      let avail = Atomics.load(ring, KEY.WRITE) - read;
      const deadline = now() + timeout;
      while (avail === 0 && timeout > 0) {
        const left = deadline - now();
        if (left <= 0) break;
        Atomics.wait(ring, KEY.EVENT, event, left);
        takeUpload();
        event = Atomics.load(ring, KEY.EVENT);
        avail = Atomics.load(ring, KEY.WRITE) - read;
      }
      const n = Math.min(avail, cap);
      const out = new Uint32Array(memory.buffer, ptr, cap);
      for (let i = 0; i < n; ++i) out[i] = ring[KEY.DATA + ((read + i) % RING_SIZE)];
      Atomics.store(ring, KEY.READ, read + n);
      return n;
    },
    present: (ptr, w, h) => {
      const pixels = new Uint8Array(memory.buffer, ptr, w * h * 4).slice();
      postMessage({ type: 'frame', w, h, pixels }, [pixels.buffer]);
    },
    now_ms: () => now(),
    sleep_ms: (ms) => { Atomics.wait(ring, KEY.NEVER, 0, ms); },
    tone: (hz) => postMessage({ type: 'tone', hz }),
    bell: () => postMessage({ type: 'bell' }),
    idle: () => postMessage({ type: 'idle', at: performance.now() }),
  };

  const instance = new WebAssembly.Instance(module, wasiImports(module, wasi, { kx }));
  memory = instance.exports.memory;
  postMessage({ type: 'started', at: performance.now() });
  let code;
  try {
    code = wasi.start(instance);
  } catch (e) {
    postMessage({ type: 'log', line: `Erreur du programme : ${e && e.stack ? e.stack : e}`, error: true });
    code = 70;
  }
  postMessage({ type: 'exit', code });
}

onmessage = async (e) => {
  const msg = e.data;
  if (msg.type !== 'start') return;
  try {
    const base = new URL('./', self.location.href);
    const [moduleBytes, data, fonts] = await Promise.all([
      fetchBytes(new URL('kemitrax.wasm', base)),
      Promise.all(DATA_FILES.map((n) => fetchBytes(new URL(n, base)))),
      Promise.all(FONT_FILES.map((n) => fetchBytes(new URL(`fonts/${n}`, base)))),
    ]);
    const module = await WebAssembly.compile(moduleBytes);
    run({ ...msg, module, data, fonts });
  } catch (err) {
    postMessage({ type: 'failed', message: String(err && err.message ? err.message : err) });
  }
};
