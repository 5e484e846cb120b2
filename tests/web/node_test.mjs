// The browser build without a browser: kemitrax.wasm on the page's own WASI
// runtime and key mapping, in Node. Types the session, compares the main
// menu and the graph with the headless presenter's pictures, and runs the
// file-layer probe. usage: node node_test.mjs BUILD_WEB_DIR CASE_DIR
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { runScripted } from './run_node.mjs';
import { comparePictures, readPicture, scriptKeys } from './session.mjs';

const [webDir, caseDir] = process.argv.slice(2);
const { keyItems } = await import(pathToFileURL(path.join(webDir, 'keys.js')));
let failed = 0;
const check = (ok, what, detail = '') => {
  console.log(`${ok ? 'ok' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) ++failed;
};

// Key events as a French keyboard makes them, to the program's key codes;
// null: the browser keeps the key (the program has no use for it).
const P = await import(pathToFileURL(path.join(webDir, 'protocol.js')));
const ch = (c) => [P.item(P.CHAR, c.codePointAt(0))];
const table = [
  [{ key: 'F1' }, [P.item(P.EXTENDED, 59)]],
  [{ key: 'F1', shiftKey: true }, [P.item(P.EXTENDED, 84)]],
  [{ key: 'ArrowUp' }, [P.item(P.EXTENDED, 72)]],
  [{ key: 'ArrowLeft', shiftKey: true }, [P.item(P.EXTENDED, 75)]],
  [{ key: 'Delete' }, [P.item(P.EXTENDED, 83)]],
  [{ key: 'PageDown' }, [P.item(P.EXTENDED, 81)]],
  [{ key: 'Tab', shiftKey: true }, [P.item(P.EXTENDED, 15)]],
  [{ key: 'Escape' }, [P.item(P.BYTE, 27)]],
  [{ key: 'Backspace' }, [P.item(P.BYTE, 8)]],
  [{ key: 'Enter' }, [P.item(P.BYTE, 13)]],
  [{ key: 'é' }, ch('é')],
  [{ key: 'ù' }, ch('ù')],
  [{ key: 'ê' }, ch('ê')],                          // after the dead key ^
  [{ key: 'E', shiftKey: true }, ch('E')],
  [{ key: '@', ctrlKey: true, altKey: true }, ch('@')],  // AltGr+0
  [{ key: '2', code: 'Numpad2' }, ch('2')],          // keypad, Num Lock on
  [{ key: 'Dead' }, null],
  [{ key: 'Shift', shiftKey: true }, null],
  // The browser's own: reload, full screen, developer tools, find, print,
  // copy, paste, address bar, Cmd shortcuts.
  ...['F5', 'F11', 'F12', 'F2', 'F10'].map((key) => [{ key }, null]),
  [{ key: 'F1', ctrlKey: true }, null],
  [{ key: 'F4', altKey: true }, null],
  ...['r', 'l', 'f', 'p', 'c', 'v', 'a'].map((key) => [{ key, ctrlKey: true }, null]),
  [{ key: 'I', ctrlKey: true, shiftKey: true }, null],
  [{ key: 'ArrowLeft', ctrlKey: true }, null],
  [{ key: 'ArrowLeft', altKey: true }, null],      // history back
  [{ key: 'x', altKey: true }, null],
  [{ key: 'c', metaKey: true }, null],
];
for (const [event, want] of table) {
  const got = keyItems(event);
  check(JSON.stringify(got) === JSON.stringify(want), `key ${JSON.stringify(event)}`, `${JSON.stringify(got)}`);
}

// The working folder as a zip and back (the page's "Tout télécharger" and
// "Importer"): names in UTF-8, bytes whole, a deflated entry from another
// tool read too, and a file that is no zip refused.
const Z = await import(pathToFileURL(path.join(webDir, 'zip.js')));
const files = [{ name: 'fm1.sim', bytes: new Uint8Array([0, 1, 255]) }, { name: 'essai é.asf', bytes: new TextEncoder().encode('v pH\r\n') },
  { name: 'vide', bytes: new Uint8Array(0) }];
const back = await Z.readZip(Z.makeZip(files.map((f) => ({ ...f, mtime: Date.UTC(2026, 0, 2) }))));
check(JSON.stringify(back.map((f) => [f.name, [...f.bytes]])) === JSON.stringify(files.map((f) => [f.name, [...f.bytes]])),
  'zip of the working folder reads back the same', JSON.stringify(back.map((f) => f.name)));
check(Z.crc32(new TextEncoder().encode('123456789')) === 0xcbf43926, 'zip check value (CRC-32)');
const deflated = Buffer.from('UEsDBBQAAAAIAAAAIVwRzYLtBgAAAAQAAAAFAAAAYS50eHRLTEpOAQBQSwECFAMUAAAACAAAACFcEc2C7QYAAAAE' +
  'AAAABQAAAAAAAAAAAAAAgAEAAAAAYS50eHRQSwUGAAAAAAEAAQAzAAAAKQAAAAAA', 'base64');
const inflated = await Z.readZip(new Uint8Array(deflated));
check(inflated.length === 1 && inflated[0].name === 'a.txt' && Buffer.from(inflated[0].bytes).toString() === 'abcd',
  'a deflated zip from another tool', JSON.stringify(inflated.map((f) => [f.name, Buffer.from(f.bytes).toString()])));
let refused = '';
try { await Z.readZip(new TextEncoder().encode('pas un zip')); } catch (e) { refused = e.message; }
check(refused === "ce n'est pas un fichier .zip", 'a file that is no zip is refused', refused);

const keys = scriptKeys(fs.readFileSync(path.join(caseDir, 'session.txt'), 'utf8'));
const groups = keys.map((k) => keyItems(k));
check(groups.every((g) => g && g.length), 'every key of the session maps to key codes');
const run = await runScripted(webDir, groups);
check(run.code === 0, 'the session ends cleanly', `code ${run.code} ${run.log.join(' | ')}`);
check(run.frames.length === keys.length + 1, 'one key wait per key', `${run.frames.length} waits, ${keys.length} keys`);
const menu = comparePictures(run.frames[0], readPicture(path.join(caseDir, 'menu.rgba')));
check(!menu, 'main menu as the headless presenter shows it', menu);
const graph = comparePictures(run.frames[run.frames.length - 1], readPicture(path.join(caseDir, 'graph.rgba')));
check(!graph, 'graph as the headless presenter shows it', graph);
console.log(`measure node_session_ms ${run.ms.toFixed(1)}`);

// A tap on a cell of the main menu's bar picks it as its arrows and Enter
// would; a tap elsewhere on the screen, or on the bar's margin, types nothing.
const tap = (row, col) => [P.item(P.TAP, (row << 8) | col)];
const K = (name) => keyItems(scriptKeys(name)[0]);
const byTap = await runScripted(webDir, [tap(0, 46)]);
const byKeys = await runScripted(webDir, [K('Right'), K('Right'), K('Right'), K('Enter')]);
const tapped = comparePictures(byTap.frames[1], byKeys.frames[4]);
check(!tapped, 'a tap on "Fichiers" opens the file menu as Right Right Right Enter do', tapped);
// Taps that type nothing leave the Enter after them to pick the first cell.
const first = await runScripted(webDir, [tap(0, 5)]);
const enter = await runScripted(webDir, [tap(12, 46), tap(0, 0), K('Enter')]);
const picked = comparePictures(first.frames[1], enter.frames[enter.frames.length - 1]);
check(!picked && enter.frames.length === 2, 'a tap on the highlighted cell is Enter; off the bar or on a separator, nothing',
  picked || `${enter.frames.length} key waits`);

// The plot and the printed table of the same session, written in the kept folder.
const printKeys = keys.concat(scriptKeys(fs.readFileSync(path.join(caseDir, 'print.txt'), 'utf8')));
const printed = await runScripted(webDir, printKeys.map((k) => keyItems(k)));
check(printed.code === 0, 'the session with its plot and print ends cleanly', `code ${printed.code} ${printed.log.join(' | ')}`);
const head = (name, n) => (printed.saved.has(name) ? Buffer.from(printed.saved.get(name).slice(0, n)).toString('latin1') : 'missing');
check([...printed.saved.keys()].sort().join(',') === 'impression-001.pdf,trace-001.plt,trace-001.svg',
  'plot and print files reported for keeping', [...printed.saved.keys()].join(','));
check(head('trace-001.plt', 3) === 'IN;', 'the plot in HPGL', head('trace-001.plt', 12));
check(head('trace-001.svg', 5) === '<?xml', 'the plot as SVG', head('trace-001.svg', 12));
check(head('impression-001.pdf', 8) === '%PDF-1.4', 'the table as PDF', head('impression-001.pdf', 8));

// The file layer on the same runtime: every file written under the working
// folder is reported for keeping, with its final bytes.
const probeDir = fs.mkdtempSync(path.join(caseDir, 'probe-'));
for (const f of fs.readdirSync(webDir)) {
  if (f !== 'cmake') fs.cpSync(path.join(webDir, f), path.join(probeDir, f), { recursive: true });
}
fs.copyFileSync(path.join(webDir, 'cmake', 'files_probe.wasm'), path.join(probeDir, 'kemitrax.wasm'));
const probe = await runScripted(probeDir, []);
for (const line of probe.log) console.log(`  probe: ${line}`);
check(probe.code === 0, 'file probe passes');
check([...probe.saved.keys()].sort().join(',') === 'ARCHIVE.DAT,courbe.asf', 'written files reported for keeping',
  [...probe.saved.keys()].join(','));
const archive = probe.saved.get('ARCHIVE.DAT');
check(archive && Buffer.from(archive).toString() === 'rec0000\0REC0001\0rec0002\0', 'archive bytes kept as written',
  archive ? JSON.stringify(Buffer.from(archive).toString()) : 'missing');
fs.rmSync(probeDir, { recursive: true, force: true });

console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
