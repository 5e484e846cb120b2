// The browser build as a class meets it, in Debian's chromium: inside a
// course page of another origin, opened from file:// as the single page,
// at the screen sizes of a laptop, a desktop and a phone, on a touch screen
// with the on-screen pad, in two tabs saving one after the other, with no
// browser storage, after an upload, with the browser's own shortcuts, and
// offline after a first visit.
// usage: node class_test.mjs CHROMIUM BUILD_WEB_DIR CASE_DIR SERVE_PY
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Browser } from './cdp.mjs';
import { comparePictures, readPicture, scriptKeys } from './session.mjs';

const [chromium, webDir, caseDir, servePy] = process.argv.slice(2).map((a) => path.resolve(a));
let failed = 0;
const check = (ok, what, detail = '') => {
  console.log(`${ok ? 'ok' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`.slice(0, 400));
  if (!ok) ++failed;
};

const site = fs.mkdtempSync(path.join(caseDir, 'site-'));
for (const f of fs.readdirSync(webDir)) {
  if (f !== 'cmake') fs.cpSync(path.join(webDir, f), path.join(site, f), { recursive: true });
}
// The same site without its optional help pages.
fs.mkdirSync(path.join(site, 'nohelp'));
for (const f of fs.readdirSync(webDir)) {
  if (f !== 'cmake' && !f.startsWith('aide.fic')) fs.cpSync(path.join(webDir, f), path.join(site, 'nohelp', f), { recursive: true });
}

const server = spawn('python3', [servePy, '--dir', site, '--port', '0', '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((resolve, reject) => {
  let out = '';
  server.stdout.on('data', (d) => {
    out += d;
    const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
    if (m) resolve(m[1]);
  });
  server.on('exit', (c) => reject(new Error(`serve.py ended (${c})`)));
});
const app = `http://kemitrax.test:${port}`;
const local = `http://127.0.0.1:${port}`;
fs.writeFileSync(path.join(site, 'cours.html'),
  `<!doctype html><meta charset="utf-8"><title>Cours</title><h1>Dosages</h1>
   <iframe id="kx" src="${app}/?test" width="700" height="560" style="border:0"></iframe>`);

const session = scriptKeys(fs.readFileSync(path.join(caseDir, 'session.txt'), 'utf8'));
// From the graph: back to the main menu, the file menu, the graph saved in
// the archive of A: under a title (and the archive created when asked).
const saveKeys = (title, create) => scriptKeys(`Enter Right Right Right Enter Enter Enter Enter "${title}" Enter${create ? ' "o"' : ''}`);
const menuPicture = readPicture(path.join(caseDir, 'menu.rgba'));
const graphPicture = readPicture(path.join(caseDir, 'graph.rgba'));

const canvasAt = async (page) => {
  const r = await page.evaluate('window.kemitrax.picture(true)');
  return { w: r.w, h: r.h, pixels: new Uint8Array(Buffer.from(r.data, 'base64')) };
};
const menuShown = (page, what) => page.waitFor('window.kemitrax && window.kemitrax.idle >= 1', 30000, what);
// One key per key wait, as the headless presenter hands them.
async function type(page, keys, what, send = (k) => page.press(k)) {
  for (const [i, k] of keys.entries()) {
    const before = await page.evaluate('window.kemitrax.idle');
    await send(k);
    await page.waitFor(`window.kemitrax.keysPending() === 0 && window.kemitrax.idle > ${before}`, 20000,
      `the program to take ${what} key ${i + 1} (${k.key})`);
  }
}
async function showsGraph(page, what) {
  const diff = comparePictures(await canvasAt(page), graphPicture);
  check(!diff, what, diff);
}
const storedSize = (page, name) => page.evaluate(`window.kemitrax.files.get(${JSON.stringify(name)})?.bytes.length ?? 0`);

let browser = null;
const timer = setTimeout(() => { console.log('FAIL the whole test took over 100 s'); server.kill(); browser?.proc.kill('SIGKILL'); process.exit(1); }, 100000);
try {
  browser = await Browser.launch(chromium,
    ['--host-resolver-rules=MAP kemitrax.test 127.0.0.1, MAP ecole.test 127.0.0.1']);

  // Inside a course page of another origin.
  {
    const page = await browser.newPage();
    const frame = page.childFrame();
    await page.navigate(`http://ecole.test:${port}/cours.html`);
    const kx = await frame;
    await menuShown(kx, 'the main menu in the iframe');
    const box = await page.evaluate('JSON.stringify(document.getElementById("kx").getBoundingClientRect())');
    const { x, y, width, height } = JSON.parse(box);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', { type, x: x + width / 2, y: y + height / 3, button: 'left', clickCount: 1 });
    }
    await type(kx, session, 'the iframe session', (k) => page.press(k));
    await showsGraph(kx, 'titration in a cross-origin iframe');
    await page.send('Page.close').catch(() => {});
  }

  // From file:// as the single page, and a site without its help pages.
  {
    const page = await browser.newPage();
    await page.navigate(`file://${path.resolve(site, 'kemitrax.html')}?test`);
    await menuShown(page, 'the main menu of kemitrax.html');
    check(await page.evaluate('document.querySelectorAll("script[src]").length === 0'), 'kemitrax.html loads nothing beside it');
    await type(page, session, 'the file:// session');
    await showsGraph(page, 'titration in kemitrax.html from file://');
    await page.navigate(`${app}/nohelp/?test`);
    await menuShown(page, 'the main menu without aide.fic');
    const diff = comparePictures(await canvasAt(page), menuPicture);
    check(!diff, 'main menu without the optional help pages', diff);
    await page.send('Page.close').catch(() => {});
  }

  // One stage for both screens at a laptop's, a desktop's (also at 125 %
  // display scaling) and a phone's size: the whole factor that fits, in
  // whole device pixels, shrunk when even 1x does not fit; nothing cut.
  {
    const page = await browser.newPage();
    const sizes = [[1366, 768, 1, 1], [1920, 1080, 1, 2], [1920, 1080, 1.25, 2], [844, 390, 1, 0]];
    const stageOf = async () => JSON.parse(await page.evaluate(`JSON.stringify((() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, scale: window.kemitrax.scale, vw: innerWidth, vh: innerHeight,
        dpr: devicePixelRatio, bar: document.getElementById('bar').getBoundingClientRect().top };
    })())`));
    const measure = async () => {
      const out = [];
      for (const [width, height, dpr] of sizes) {
        await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: dpr, mobile: false });
        await page.waitFor(`innerWidth === ${width} && innerHeight === ${height} && window.kemitrax.dpr === ${dpr}`, 5000);
        await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
        out.push(await stageOf());
      }
      return out;
    };
    await page.navigate(`${app}/?test`);
    await menuShown(page, 'the main menu for the sizes');
    const menus = await measure();
    await type(page, session, 'the sizes session');
    const graphs = await measure();
    sizes.forEach(([width, height, dpr, scale], i) => {
      const m = menus[i], g = graphs[i];
      const what = `${width}x${height} at ${dpr * 100} %`;
      check(JSON.stringify(m) === JSON.stringify(g), `${what}: the text screen and the graph on one stage`, `${JSON.stringify(m)} ${JSON.stringify(g)}`);
      check(m.scale === scale, `${what}: factor ${scale || 'shrunk'}`, JSON.stringify(m));
      check(m.x >= 0 && m.y >= 0 && m.x + m.w <= m.vw + 0.01 && m.y + m.h <= m.bar + 0.01, `${what}: nothing cut`, JSON.stringify(m));
      const dw = m.w * dpr, dh = m.h * dpr;
      const whole = scale ? dw === 640 * scale && dh === 480 * scale : Math.abs(dw * 3 - dh * 4) <= 4;
      check(whole && Number.isInteger(Math.round(m.x * dpr * 1000) / 1000), `${what}: whole device pixels, 4:3`, `${dw}x${dh} at ${m.x * dpr}`);
    });
    await page.send('Emulation.clearDeviceMetricsOverride');
    await page.send('Page.close').catch(() => {});
  }

  // A phone: the pad shows by itself; the titration by taps (the first on
  // the menu bar), the title of the saved graph through the system keyboard.
  {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 844, height: 390, deviceScaleFactor: 3, mobile: true });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.navigate(`${app}/?test`);
    await menuShown(page, 'the main menu on a phone');
    check(await page.evaluate('!document.getElementById("pad").hidden'), 'the key pad shows on a touch screen');
    const m = JSON.parse(await page.evaluate(`JSON.stringify((() => { const r = document.getElementById('screen').getBoundingClientRect();
      const p = document.getElementById('pad').getBoundingClientRect(); return { r, p, vw: innerWidth, vh: innerHeight, sw: document.documentElement.scrollWidth }; })())`));
    check(m.r.right <= m.p.left + 0.5 && m.p.right <= m.vw + 0.5 && m.p.bottom <= m.vh + 0.5 && m.sw <= m.vw,
      'screen and pad side by side, no scrolling', JSON.stringify(m));
    const names = { Enter: 'Enter', Esc: 'Esc', Up: 'Up', Down: 'Down', Left: 'Left', Right: 'Right', Backspace: 'Backspace' };
    const tapKey = async (k) => {
      const sel = names[k.key.replace(/^Arrow/, '')] ? `[data-key="${names[k.key.replace(/^Arrow/, '')] || k.key}"]`
        : k.key === 'Escape' ? '[data-key="Esc"]' : `[data-char="${k.key}"]`;
      const r = JSON.parse(await page.evaluate(`JSON.stringify(document.querySelector('#pad ${sel}')?.getBoundingClientRect() ?? null)`));
      // A letter: the system keyboard, once raised, types it.
      if (!r) await page.send('Input.insertText', { text: k.key });
      else await page.tap(r.x + r.width / 2, r.y + r.height / 2);
    };
    // The first key (Enter on "Simulation") as a tap on that cell of the menu bar.
    const onBar = async () => {
      const r = JSON.parse(await page.evaluate('JSON.stringify(document.getElementById("screen").getBoundingClientRect())'));
      await page.tap(r.x + (r.width * 5.5) / 80, r.y + (r.height * 0.5) / 25);
    };
    await type(page, session.slice(0, 1), 'the tap on the menu bar', onBar);
    await type(page, session.slice(1), 'the tapped session', tapKey);
    await showsGraph(page, 'titration by taps on the pad');
    const keys = saveKeys('tactile', true);
    const textAt = keys.findIndex((k) => k.key === 't');
    await type(page, keys.slice(0, textAt), 'the tapped file menu', tapKey);
    const kb = JSON.parse(await page.evaluate('JSON.stringify(document.getElementById("raise-keyboard").getBoundingClientRect())'));
    await page.tap(kb.x + kb.width / 2, kb.y + kb.height / 2);
    check(await page.evaluate('document.activeElement === document.getElementById("typing")'), 'the keyboard key gives the focus to a text field');
    await type(page, keys.slice(textAt), 'the typed title and the end of the save', tapKey);
    await page.waitFor('window.kemitrax.files.has("fm1.sim") && window.kemitrax.pendingSaves === 0', 10000, 'the graph saved from a phone');
    const fm1 = await page.evaluate('new TextDecoder("latin1").decode(window.kemitrax.files.get("fm1.sim").bytes)');
    check(fm1.includes('tactile'), 'graph saved under the title typed on the system keyboard');
    await page.evaluate('indexedDB.deleteDatabase("kemitrax")');
    await page.send('Page.close').catch(() => {});
  }

  // Two tabs saving one after the other: both graphs in the archive.
  {
    const a = await browser.newPage();
    const b = await browser.newPage();
    await a.navigate(`${local}/?test`);
    await b.navigate(`${local}/?test`);
    await menuShown(a, 'the main menu in tab A');
    await menuShown(b, 'the main menu in tab B');
    await type(a, [...session, ...saveKeys('onglet A', true)], 'tab A');
    await a.waitFor('window.kemitrax.pendingSaves === 0', 10000);
    await b.waitFor('window.kemitrax.files.has("fm1.sim")', 10000, 'tab B to hear of the archive');
    await type(b, [...session, ...saveKeys('onglet B', false)], 'tab B');
    await b.waitFor('window.kemitrax.pendingSaves === 0', 10000);
    await a.waitFor('window.kemitrax.files.get("fm1.sim").bytes.length === 434', 10000, 'tab A to hear of the second graph').catch(() => {});
    await a.navigate(`${local}/?test`);
    await menuShown(a, 'the main menu after a reload');
    const sizes = [await storedSize(a, 'fm1.sim'), await storedSize(a, 'fm2.sim')].join(',');
    check(sizes === '434,2042', 'two graphs of one curve each in the archive', sizes);
    const fm1 = await a.evaluate('new TextDecoder("latin1").decode(window.kemitrax.files.get("fm1.sim").bytes)');
    check(fm1.includes('onglet A') && fm1.includes('onglet B'), 'both titles listed', JSON.stringify(fm1.replace(/[^ -~]/g, '.')));

    await a.evaluate('indexedDB.deleteDatabase("kemitrax")');
    await a.send('Page.close').catch(() => {});
    await b.send('Page.close').catch(() => {});
  }

  // Focus back on the screen after an upload; keys reach the program.
  {
    const a = await browser.newPage();
    await a.navigate(`${local}/?test`);
    await menuShown(a, 'the main menu for the upload');
    const upload = path.join(caseDir, 'ESSAI.ASF');
    fs.writeFileSync(upload, 'v pH\r\n0 2.87\r\n');
    // As a user does: a click on "Charger un fichier", a file chosen.
    await a.send('Page.setInterceptFileChooserDialog', { enabled: true });
    const chooser = new Promise((resolve) => browser.listeners.push((msg) => {
      if (msg.sessionId === a.sessionId && msg.method === 'Page.fileChooserOpened') resolve(msg.params);
    }));
    const r = JSON.parse(await a.evaluate('JSON.stringify(document.getElementById("upload").getBoundingClientRect())'));
    for (const type of ['mousePressed', 'mouseReleased']) {
      await a.send('Input.dispatchMouseEvent', { type, x: r.x + r.width / 2, y: r.y + r.height / 2, button: 'left', clickCount: 1 });
    }
    const { backendNodeId } = await chooser;
    check(await a.evaluate('document.activeElement === document.getElementById("upload")'), 'the file input has the focus while choosing');
    await a.send('DOM.setFileInputFiles', { backendNodeId, files: [upload] });
    await a.waitFor('window.kemitrax.files.has("ESSAI.ASF") && window.kemitrax.pendingSaves === 0', 10000, 'the upload');
    await a.waitFor('document.activeElement === document.getElementById("screen")', 5000, 'the focus back on the screen').catch(() => {});
    check(await a.evaluate('document.activeElement === document.getElementById("screen")'), 'focus back on the screen after an upload',
      await a.evaluate('document.activeElement && document.activeElement.id'));
    const before = await a.evaluate('window.kemitrax.keysSent');
    await type(a, scriptKeys('Right'), 'a key after the upload');
    check(await a.evaluate('window.kemitrax.keysSent') === before + 1, 'a key after an upload reaches the program');

    // The browser's own shortcuts stay the browser's; the program's keys do not.
    await a.evaluate(`window.seen = []; window.addEventListener('keydown', (e) => { window.seen.push((e.ctrlKey ? 'Ctrl+' : '') +
      (e.shiftKey ? 'Shift+' : '') + e.key + (e.defaultPrevented ? ' taken' : ' left')); })`);
    const CTRL = 2, SHIFT = 8;
    for (const k of [{ key: 'f', code: 'KeyF', keyCode: 70, modifiers: CTRL }, { key: 'c', code: 'KeyC', keyCode: 67, modifiers: CTRL },
      { key: 'I', code: 'KeyI', keyCode: 73, modifiers: CTRL | SHIFT }, { key: 'F12', code: 'F12', keyCode: 123 },
      { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 }]) await a.press(k);
    const seen = await a.evaluate('window.seen.join(", ")');
    check(seen === 'Ctrl+f left, Ctrl+c left, Ctrl+Shift+I left, F12 left, ArrowLeft taken', 'shortcuts left to the browser', seen);
    await a.evaluate('indexedDB.deleteDatabase("kemitrax")');
    await a.send('Page.close').catch(() => {});
  }

  // No browser storage: the warning stays in sight above the screen.
  {
    const page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', {
      source: "IDBFactory.prototype.open = function () { throw new DOMException('refusé par le test', 'SecurityError'); };",
    });
    await page.navigate(`${app}/?test`);
    await menuShown(page, 'the main menu with no storage');
    await type(page, session.slice(0, 1), 'a key with no storage');
    const banner = await page.evaluate('document.getElementById("banner").hidden ? "" : document.getElementById("banner").textContent');
    check(banner.startsWith('Stockage du navigateur indisponible'), 'storage warning kept in sight', banner);
    await page.send('Page.close').catch(() => {});
  }

  // Offline after a first visit (a secure context: the loopback).
  {
    const page = await browser.newPage();
    await page.navigate(`${local}/?test`);
    await menuShown(page, 'the main menu online');
    await page.waitFor('navigator.serviceWorker.ready.then((r) => !!r.active)', 20000, 'the service worker');
    await page.waitFor(`caches.keys().then(async (k) => k.length > 0 && (await (await caches.open(k[0])).keys()).length >= 20)`, 20000, 'the offline cache');
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await page.navigate(`${local}/?test`);
    await menuShown(page, 'the main menu offline');
    const diff = comparePictures(await canvasAt(page), menuPicture);
    check(!diff, 'main menu offline after a first visit', diff);
  }

} catch (e) {
  check(false, 'class session', e.stack || String(e));
} finally {
  clearTimeout(timer);
  if (browser) await browser.close();
  server.kill();
  fs.rmSync(site, { recursive: true, force: true });
}
console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
