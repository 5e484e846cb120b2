// Measurements of the browser build in chromium, for comparison with the
// native build (build/bench/titration_timing): the page's start-up to the
// main menu (median of 5 first visits, on the loopback and through a
// 10 Mbit/s, 20 ms line), the compressed bytes it fetched, and
// bench/titration_timing.cpp run in the page. Not a test: prints
// "measure NAME VALUE" lines.
// usage: node measure.mjs CHROMIUM BUILD_WEB_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser } from './cdp.mjs';

const [chromium, webDir] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const site = fs.mkdtempSync(path.join(os.tmpdir(), 'kx-measure-'));
const copySite = (to, wasm) => {
  fs.mkdirSync(to, { recursive: true });
  for (const f of fs.readdirSync(webDir)) if (f !== 'cmake') fs.cpSync(path.join(webDir, f), path.join(to, f), { recursive: true });
  if (wasm) {
    fs.copyFileSync(path.join(webDir, 'cmake', wasm), path.join(to, 'kemitrax.wasm'));
    fs.rmSync(path.join(to, 'kemitrax.wasm.gz'));
  }
};
copySite(site);
copySite(path.join(site, 'timing'), 'titration_timing.wasm');

const server = spawn('python3', [path.join(here, '../../web/serve.py'), '--dir', site, '--port', '0', '--quiet', '--isolated'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((resolve) => {
  let out = '';
  server.stdout.on('data', (d) => {
    out += d;
    const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
    if (m) resolve(`http://127.0.0.1:${m[1]}`);
  });
});
const browser = await Browser.launch(chromium);
try {
  // First visits (cache off): on the machine's own loopback, then through a
  // 10 Mbit/s line with 20 ms of latency; the bytes the page fetched, as sent
  // (compressed), counted by the browser.
  const firstLoad = async (conditions) => {
    const page = await browser.newPage({ fresh: true });
    await page.send('Network.enable');
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    if (conditions) await page.send('Network.emulateNetworkConditions', { offline: false, ...conditions });
    let bytes = 0;
    let files = 0;
    const count = (msg) => {
      if (msg.sessionId === page.sessionId && msg.method === 'Network.loadingFinished') { bytes += msg.params.encodedDataLength; ++files; }
    };
    browser.listeners.push(count);
    await page.navigate(`${origin}/?test`);
    await page.waitFor('window.kemitrax && window.kemitrax.idle >= 1', 60000);
    const ms = await page.evaluate('window.kemitrax.firstIdleMs');
    browser.listeners.splice(browser.listeners.indexOf(count), 1);
    await page.send('Page.close').catch(() => {});
    return { ms, bytes, files };
  };
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  for (const [name, conditions] of [['loopback', null],
    ['10mbit_20ms', { latency: 20, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 }]]) {
    const runs = [];
    for (let i = 0; i < 5; ++i) runs.push(await firstLoad(conditions));
    console.log(`measure page_startup_ms_median_${name} ${median(runs.map((r) => r.ms)).toFixed(1)} (${runs.map((r) => r.ms.toFixed(0)).join(' ')})`);
    if (!conditions) console.log(`measure page_download_bytes ${runs[0].bytes} in ${runs[0].files} files`);
  }
  // Served isolated (COOP/COEP): the page's timers are then fine enough
  // (5 us rather than 100 us) for sub-millisecond times.
  const page = await browser.newPage();
  await page.navigate(`${origin}/timing/`);
  await page.waitFor('window.kemitrax && window.kemitrax.exitCode !== null', 120000);
  for (const line of await page.evaluate('window.kemitrax.log')) if (/^(solver|sweep)248 /.test(line)) console.log(`measure page_${line}`);
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(site, { recursive: true, force: true });
}
