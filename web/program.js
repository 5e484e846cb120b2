// One run of kemitrax.wasm on the page's own thread: its file system, its
// key queue and the presenter's imports. The program's key wait and delays
// pause the module (asyncify.js) and hand the thread back to the page until
// a key arrives or the time is up, so no SharedArrayBuffer, worker or
// special header is needed: any static host, an iframe or file:// will do.
import { Pauser } from './asyncify.js';
import { FONT_DIR, HOME_DIR, KEY_QUEUE_SIZE, PROGRAM_DIR, layOut } from './protocol.js';
import { MemFS, Wasi, wasiImports } from './wasi.js';

// A long computation polls for Escape; it gives the page a turn this often
// so that keys, pictures and the files' storage go on meanwhile.
const YIELD_EVERY_MS = 40;

// The next turn of the event loop, without the clamping of nested timers.
function nextTurn() {
  return new Promise((resolve) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { ch.port1.close(); resolve(); };
    ch.port2.postMessage(0);
  });
}

class KeyQueue {
  constructor() {
    this.items = [];
    this.waiter = null;
  }

  // false when the queue is full (the keys are dropped).
  push(items) {
    if (this.items.length + items.length > KEY_QUEUE_SIZE) return false;
    this.items.push(...items);
    this.wake();
    return true;
  }

  wake() {
    if (this.waiter) {
      const w = this.waiter;
      this.waiter = null;
      w();
    }
  }

  // Resolves when keys arrive or after ms.
  wait(ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => { this.waiter = null; resolve(); }, ms);
      this.waiter = () => { clearTimeout(timer); resolve(); };
    });
  }
}

export class Program {
  // host: present(w, h, rgba view), idle(), tone(hz), bell(), save(path,
  // bytes), remove(path), log(line, isError); all called synchronously.
  constructor({ module, data, fonts, files, host }) {
    this.module = module;
    this.host = host;
    this.keys = new KeyQueue();
    this.fs = new MemFS();
    layOut(this.fs, { data, fonts, files });
    this.fs.onSave = (path, bytes) => host.save(path, bytes);
    this.fs.onRemove = (path) => host.remove(path);
    this.pauser = new Pauser();
    this.t0 = performance.now();
    this.lastTurn = this.t0;
    this.waiting = false;  // stopped in a key wait with nothing queued
  }

  now() { return performance.now() - this.t0; }

  // Resolves to the exit code.
  async run() {
    const { host, keys, fs, pauser } = this;
    const wasi = new Wasi({
      args: [`${PROGRAM_DIR}/kemitrax`],
      env: { KX_FONT_DIR: FONT_DIR, HOME: HOME_DIR },
      fs,
      stdout: (line) => host.log(line, false),
      stderr: (line) => host.log(line, true),
    });
    let memory = null;
    const copyKeys = (ptr, cap) => {
      const n = Math.min(keys.items.length, cap);
      new Uint32Array(memory.buffer, ptr, cap).set(keys.items.splice(0, n));
      return n;
    };
    const turn = () => { this.lastTurn = performance.now(); };
    const kx = {
      take_keys: pauser.wrap((ptr, cap, timeout) => {
        fs.flush();
        if (keys.items.length) return copyKeys(ptr, cap);
        if (timeout <= 0) {
          if (performance.now() - this.lastTurn < YIELD_EVERY_MS) return 0;
          return nextTurn().then(() => { turn(); return copyKeys(ptr, cap); });
        }
        this.waiting = true;
        return keys.wait(timeout).then(() => { this.waiting = false; turn(); return copyKeys(ptr, cap); });
      }),
      present: (ptr, w, h) => host.present(w, h, new Uint8Array(memory.buffer, ptr, w * h * 4)),
      now_ms: () => this.now(),
      sleep_ms: pauser.wrap((ms) => new Promise((resolve) => setTimeout(() => { turn(); resolve(); }, ms))),
      tone: (hz) => host.tone(hz),
      bell: () => host.bell(),
      idle: () => host.idle(),
      pause_area: (ptr, size) => pauser.area(ptr, size),
    };
    const instance = await WebAssembly.instantiate(this.module, wasiImports(this.module, wasi, { kx }));
    memory = instance.exports.memory;
    pauser.attach(instance);
    return wasi.run(instance, pauser);
  }
}
