// Runs build-web/kemitrax.wasm in Node with the page's own WASI runtime and
// a scripted keyboard: a check of the browser build without a browser.
// Each group of key items is handed to one blocking key wait, as the
// headless presenter hands one script item.
// usage: node run_node.mjs BUILD_WEB_DIR [KEY_ITEM_GROUPS_JSON]
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export async function runScripted(webDir, groups, { onIdle = () => {} } = {}) {
  const { MemFS, Wasi, WasiExit, wasiImports } = await import(pathToFileURL(path.join(webDir, 'wasi.js')));
  const P = await import(pathToFileURL(path.join(webDir, 'protocol.js')));
  const fsys = new MemFS();
  const read = (f) => fs.readFileSync(path.join(webDir, f));
  const named = (names, dir = '') => Object.fromEntries(names.filter((n) => fs.existsSync(path.join(webDir, dir, n))).map((n) => [n, read(dir + n)]));
  P.layOut(fsys, { data: named([...P.DATA_FILES, ...P.OPTIONAL_FILES]), fonts: named(P.FONT_FILES, 'fonts/'), files: [] });
  const saved = new Map();
  fsys.onSave = (p, b) => saved.set(p, b);
  fsys.onRemove = (p) => saved.delete(p);
  const log = [];
  const t0 = performance.now();
  const wasi = new Wasi({
    args: [`${P.PROGRAM_DIR}/kemitrax`], env: { KX_FONT_DIR: P.FONT_DIR }, fs: fsys,
    stdout: (l) => log.push(l), stderr: (l) => log.push(l),
  });
  const module = await WebAssembly.compile(fs.readFileSync(path.join(webDir, 'kemitrax.wasm')));
  let memory = null;
  let next = 0;
  const frames = [];
  let last = null;
  const kx = {
    take_keys: (ptr, cap, timeout) => {
      if (timeout === 0) return 0;
      if (next >= groups.length) throw new WasiExit(0);  // the script has run out, as in the headless presenter
      const items = groups[next++].slice(0, cap);
      new Uint32Array(memory.buffer, ptr, cap).set(items);
      return items.length;
    },
    present: (ptr, w, h) => { last = { w, h, pixels: new Uint8Array(memory.buffer, ptr, w * h * 4).slice() }; },
    now_ms: () => performance.now() - t0,
    sleep_ms: () => {},
    tone: () => {}, bell: () => {},
    idle: () => { frames.push(last); onIdle(last, next); },
    pause_area: () => {},
  };
  const instance = await WebAssembly.instantiate(module, wasiImports(module, wasi, { kx }));
  memory = instance.exports.memory;
  const code = wasi.start(instance);
  return { code, frames, log, saved, ms: performance.now() - t0 };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const items = process.argv[3] ? JSON.parse(process.argv[3]) : [];
  const r = await runScripted(process.argv[2], items);
  console.log(`code ${r.code}, ${r.frames.length} key waits, ${r.ms.toFixed(0)} ms`);
  for (const l of r.log) console.log(l);
}
