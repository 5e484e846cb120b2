// The browser build in Debian's chromium: the page served by web/serve.py
// over plain http to a host name, the ethanoic-acid session typed key by key, the
// canvas compared with the headless presenter's pictures, a plot, a table and
// the graph saved to the archive, files written by the program and uploaded
// kept across a reload; start-up and session times printed as "measure NAME MS".
// usage: node browser_test.mjs CHROMIUM BUILD_WEB_DIR CASE_DIR SERVE_PY
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Browser } from './cdp.mjs';
import { comparePictures, readPicture, scriptKeys } from './session.mjs';

const [chromium, webDir, caseDir, servePy] = process.argv.slice(2);
let failed = 0;
const check = (ok, what, detail = '') => {
  console.log(`${ok ? 'ok' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) ++failed;
};

// The site: the build as it stands, and under probe/ the same page running
// the file-layer probe in place of the program (same origin, same storage).
const site = fs.mkdtempSync(path.join(caseDir, 'site-'));
for (const f of fs.readdirSync(webDir)) {
  if (f !== 'cmake') fs.cpSync(path.join(webDir, f), path.join(site, f), { recursive: true });
}
fs.mkdirSync(path.join(site, 'probe'));
for (const f of fs.readdirSync(webDir)) {
  if (f !== 'cmake') fs.cpSync(path.join(webDir, f), path.join(site, 'probe', f), { recursive: true });
}
fs.copyFileSync(path.join(webDir, 'cmake', 'files_probe.wasm'), path.join(site, 'probe', 'kemitrax.wasm'));
fs.rmSync(path.join(site, 'probe', 'kemitrax.wasm.gz'));  // else served in place of the probe

const server = spawn('python3', [servePy, '--dir', site, '--port', '0', '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((resolve, reject) => {
  let out = '';
  server.stdout.on('data', (d) => {
    out += d;
    const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
    if (m) resolve(`http://kemitrax.test:${m[1]}`);
  });
  server.on('exit', (c) => reject(new Error(`serve.py ended (${c})`)));
});

let browser = null;
const timer = setTimeout(() => { console.log('FAIL the whole test took over 240 s'); process.exit(1); }, 240000);
try {
  // A host name of its own: plain http there is no secure context, as from a
  // school's web space (no SharedArrayBuffer, no service worker).
  browser = await Browser.launch(chromium, ['--host-resolver-rules=MAP kemitrax.test 127.0.0.1']);
  const page = await browser.newPage();
  await page.navigate(`${origin}/?test`);
  await page.waitFor('window.kemitrax && window.kemitrax.idle >= 1', 60000, 'the main menu');
  check(!(await page.evaluate('isSecureContext || crossOriginIsolated')), 'page served from a plain http host, no special header');
  const startup = await page.evaluate('window.kemitrax.firstIdleMs');
  console.log(`measure page_startup_ms ${startup.toFixed(1)}`);

  // The canvas as it was when the program stopped for a key (the cursor's
  // blink starts visible there), or as it is now.
  const canvasAt = async (expr) => {
    const r = await page.evaluate(expr);
    return { w: r.w, h: r.h, pixels: new Uint8Array(Buffer.from(r.data, 'base64')) };
  };
  const idleCanvas = 'window.kemitrax.picture(true)';
  const liveCanvas = 'window.kemitrax.picture(false)';
  const menu = comparePictures(await canvasAt(idleCanvas), readPicture(path.join(caseDir, 'menu.rgba')));
  check(!menu, 'main menu on the canvas as the headless presenter shows it', menu);

  // One key per key wait, as the headless presenter hands them: the program
  // drops a key typed ahead in places (entering the curve choice), so keys
  // typed faster than it reads them may take another path, as on the PC.
  const keys = scriptKeys(fs.readFileSync(path.join(caseDir, 'session.txt'), 'utf8'));
  const t0 = Date.now();
  let lastKeyMs = 0;
  const typeKey = async (k, what) => {
    const before = await page.evaluate('window.kemitrax.idle');
    await page.press(k);
    await page.waitFor(`window.kemitrax.keysPending() === 0 && window.kemitrax.idle > ${before}`, 30000,
      `the program to take ${what} (${k.key})`);
  };
  for (const [i, k] of keys.entries()) {
    if (i === keys.length - 1) lastKeyMs = await page.evaluate('performance.now()');
    await typeKey(k, `key ${i + 1}`);
  }
  const sessionMs = Date.now() - t0;
  const sweepMs = (await page.evaluate('window.kemitrax.lastIdleMs')) - lastKeyMs;
  console.log(`measure page_session_ms ${sessionMs}`);
  console.log(`measure page_sweep_to_graph_ms ${sweepMs.toFixed(1)}`);
  const want = readPicture(path.join(caseDir, 'graph.rgba'));
  const atWait = comparePictures(await canvasAt(idleCanvas), want);
  check(!atWait, 'graph on the canvas as the headless presenter shows it', atWait);
  const live = comparePictures(await canvasAt(liveCanvas), want);
  check(!live, 'graph still on the canvas a moment later', live);
  // The deepest pause saved so far (the sweep's graph menu) must leave the
  // module's 256 KiB save area a wide margin: an overflow would end the program.
  const saved = await page.evaluate('window.kemitrax.pauseBytes()');
  console.log(`measure pause_area_bytes ${saved}`);
  check(saved > 0 && saved < 128 * 1024, 'the paused call stack fits the save area with room to spare', `${saved} bytes`);

  // The plot (emulated plotter on COM1) and the printed table, kept and offered.
  const printKeys = scriptKeys(fs.readFileSync(path.join(caseDir, 'print.txt'), 'utf8'));
  for (const [i, k] of printKeys.entries()) await typeKey(k, `print key ${i + 1}`);
  const printFiles = ['trace-001.plt', 'trace-001.svg', 'impression-001.pdf'];
  await page.waitFor(`${JSON.stringify(printFiles)}.every((f) => window.kemitrax.files.has(f)) && ` +
    'window.kemitrax.pendingSaves === 0', 10000, 'the plot and print files');
  const heads = await page.evaluate(`${JSON.stringify(printFiles)}.map((f) =>
    new TextDecoder('latin1').decode(window.kemitrax.files.get(f).bytes.slice(0, 8))).join('|')`);
  check(heads.startsWith('IN;IP 60') && heads.includes('|<?xml') && heads.endsWith('|%PDF-1.4'),
    'plot in HPGL and SVG, table in PDF', JSON.stringify(heads));

  // The graph saved to the archive through the file menu.
  const saveKeys = scriptKeys(fs.readFileSync(path.join(caseDir, 'save.txt'), 'utf8'));
  for (const [i, k] of saveKeys.entries()) await typeKey(k, `save key ${i + 1}`);
  const archive = ['fm1.sim', 'fm2.sim', 'fm3.sim'];
  await page.waitFor(`${JSON.stringify(archive)}.every((f) => window.kemitrax.files.has(f)) && ` +
    'window.kemitrax.pendingSaves === 0', 10000, 'the saved graph');
  const sizes = await page.evaluate(`${JSON.stringify(archive)}.map((f) => window.kemitrax.files.get(f).bytes.length).join(',')`);
  check(sizes === '217,1021,916', 'one graph of one curve with its system in the archive', sizes);

  // Files written by a program and uploaded by the user, there after a reload.
  await page.navigate(`${origin}/probe/?test`);
  await page.waitFor('window.kemitrax && window.kemitrax.exitCode !== null && window.kemitrax.pendingSaves === 0',
    30000, 'the file probe');
  const probeLog = await page.evaluate('window.kemitrax.log.join("\\n")');
  check(await page.evaluate('window.kemitrax.exitCode') === 0, 'file probe passes in the browser', probeLog);
  await page.navigate(`${origin}/?test`);
  await page.waitFor('window.kemitrax && window.kemitrax.idle >= 1', 60000, 'the main menu after a reload');
  const kept = await page.evaluate(`(() => { const f = window.kemitrax.files.get('ARCHIVE.DAT');
    return f ? new TextDecoder().decode(f.bytes) : null; })()`);
  check(kept === 'rec0000\0REC0001\0rec0002\0', 'archive written by the program kept across a reload', JSON.stringify(kept));
  check(await page.evaluate('window.kemitrax.files.has("courbe.asf")'), 'curve file kept across a reload');
  const archiveKept = await page.evaluate(`${JSON.stringify(archive)}.map((f) => window.kemitrax.files.get(f)?.bytes.length).join(',')`);
  check(archiveKept === sizes, 'saved graph kept across a reload', archiveKept);

  const upload = path.join(caseDir, 'ESSAI.ASF');
  fs.writeFileSync(upload, 'v pH\r\n0 2.87\r\n');
  const { root } = await page.send('DOM.getDocument');
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#upload' });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [upload] });
  await page.waitFor('window.kemitrax.files.has("ESSAI.ASF") && window.kemitrax.pendingSaves === 0', 10000, 'the upload');
  await page.waitFor('window.kemitrax.uploadsPending() === 0', 10000, 'the running program to take the upload');
  await page.navigate(`${origin}/?test`);
  await page.waitFor('window.kemitrax && window.kemitrax.idle >= 1', 60000, 'the main menu after a second reload');
  check(await page.evaluate('window.kemitrax.files.has("ESSAI.ASF")'), 'uploaded file kept across a reload');
  const listed = await page.evaluate('[...document.querySelectorAll("#files a")].map((a) => a.textContent).join(",")');
  check(listed === 'ARCHIVE.DAT,ESSAI.ASF,courbe.asf,fm1.sim,fm2.sim,fm3.sim,impression-001.pdf,trace-001.plt,trace-001.svg',
    'files offered for download', listed);
  const errors = page.console.filter((l) => l.startsWith('exception'));
  check(errors.length === 0, 'no script error on the page', errors.join(' | '));
} catch (e) {
  check(false, 'browser session', e.stack || String(e));
} finally {
  clearTimeout(timer);
  if (browser) await browser.close();
  server.kill();
  fs.rmSync(site, { recursive: true, force: true });
}
console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
