// Measurements of the browser build in chromium, for comparison with the
// native build (build/bench/titration_timing): the page's start-up to the
// main menu (median of 5 fresh loads) and bench/titration_timing.cpp run in
// the page's worker. Not a test: prints "measure NAME VALUE" lines.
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

const server = spawn('python3', [path.join(here, '../../web/serve.py'), '--dir', site, '--port', '0', '--quiet'],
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
  const startups = [];
  for (let i = 0; i < 5; ++i) {
    const page = await browser.newPage();
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.navigate(`${origin}/`);
    await page.waitFor('window.kemitrax && window.kemitrax.idle >= 1', 60000);
    startups.push(await page.evaluate('window.kemitrax.firstIdleMs'));
    await page.send('Page.close').catch(() => {});
  }
  startups.sort((a, b) => a - b);
  console.log(`measure page_startup_ms_median ${startups[2].toFixed(1)} (${startups.map((t) => t.toFixed(0)).join(' ')})`);
  const page = await browser.newPage();
  await page.navigate(`${origin}/timing/`);
  await page.waitFor('window.kemitrax && window.kemitrax.exitCode !== null', 120000);
  for (const line of await page.evaluate('window.kemitrax.log')) if (/^(solver|sweep)248 /.test(line)) console.log(`measure page_${line}`);
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(site, { recursive: true, force: true });
}
