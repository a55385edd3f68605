// Page speed in Chromium, measured with the Performance API against the real binary in -serve
// mode on a generated tree with a folder of 1,000 subfolders:
//   done -> result view drawn, opening the 1,000-child folder, drawing the treemap at 1280 x 820,
//   handling one progress event (25 live rows).
// Usage: node bench/page.mjs [--bin PATH] [--dirs N] [--files N] [--cache DIR] [--reps N]
// The tree is made once by bench/gentree.c under the cache folder (default /tmp/fdsa-bench).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const opt = { bin: process.env.FDSA_BIN || path.join(here, '../build/release/FerncoveDiskSpaceAnalyzer'),
  dirs: 1000000, files: 1000000, cache: process.env.FDSA_BENCH_DIR || '/tmp/fdsa-bench', reps: 15 };
for (let i = 2; i < process.argv.length; i += 2) {
  const k = process.argv[i].replace(/^--/, '');
  if (!(k in opt)) { console.error(`unknown option ${process.argv[i]}`); process.exit(2); }
  opt[k] = typeof opt[k] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
if (!fs.existsSync(opt.bin)) { console.error(`no binary at ${opt.bin}: run make build or pass --bin`); process.exit(2); }

const median = xs => { const s = xs.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fmt = ms => `${ms.toFixed(2)} ms`;

// ---- the tree ----
fs.mkdirSync(path.join(opt.cache, 'bin'), { recursive: true });
const gentree = path.join(opt.cache, 'bin', 'gentree');
if (!fs.existsSync(gentree) || fs.statSync(gentree).mtimeMs < fs.statSync(path.join(here, 'gentree.c')).mtimeMs) {
  execFileSync('cc', ['-O2', '-o', gentree, path.join(here, 'gentree.c'), '-lm'], { stdio: 'inherit' });
}
const tree = path.join(opt.cache, `page-tree-${opt.files}f-${opt.dirs}d`);
if (!fs.existsSync(path.join(tree, '.complete'))) {
  fs.rmSync(tree, { recursive: true, force: true });
  console.log(`making ${tree} (once)...`);
  fs.mkdirSync(tree, { recursive: true });
  execFileSync(gentree, [path.join(tree, 'main'), String(opt.files), String(opt.dirs), '1'], { stdio: ['ignore', 'ignore', 'inherit'] });
  const wide = path.join(tree, 'wide');
  for (let i = 0; i < 1000; i++) {
    fs.mkdirSync(path.join(wide, `child ${String(i).padStart(4, '0')}`), { recursive: true });
    fs.writeFileSync(path.join(wide, `child ${String(i).padStart(4, '0')}`, 'f'), Buffer.alloc(100 + i));
  }
  fs.writeFileSync(path.join(tree, '.complete'), '');
}

// ---- server and browser ----
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'fdsa-page-bench-'));
const server = spawn(opt.bin, ['-serve'], { env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data') }, stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve, reject) => {
  let out = '';
  server.stdout.on('data', d => { out += d; const m = /http:\/\/127\.0\.0\.1:\d+\/\?token=\S+/.exec(out); if (m) resolve(m[0]); });
  server.on('exit', c => reject(new Error(`server exited with ${c}`)));
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const figures = {};
try {
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 } })).newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.fdsa && window.fdsa.info);
  await page.uncheck('#opt-remember');

  // done -> result view drawn (Summary, the tree's root and its children, painted).
  await page.evaluate(() => {
    window.benchDone = new Promise(resolve => {
      const es = new EventSource('/api/events');
      es.addEventListener('done', () => {
        const t0 = performance.now();
        const body = document.querySelector('#panel-folders');
        const check = () => {
          if (!document.getElementById('result-view').hidden && body.querySelectorAll('.grid-body .row').length > 1) {
            requestAnimationFrame(() => setTimeout(() => { es.close(); resolve(performance.now() - t0); }, 0));
            return true;
          }
          return false;
        };
        if (!check()) new MutationObserver((_, mo) => { if (check()) mo.disconnect(); }).observe(document.body, { subtree: true, childList: true, attributes: true });
      });
    });
  });
  const t = Date.now();
  await page.fill('#path', tree);
  await page.press('#path', 'Enter');
  figures.doneToResult = await page.evaluate(() => window.benchDone);
  figures.scanSeconds = (Date.now() - t) / 1000;
  figures.folders = await page.evaluate(() => window.fdsa.summary.Root.Dirs);

  // Opening the folder of 1,000 children (Children through HTTP, 1,001 rows, painted).
  const expand = [];
  for (let i = 0; i < opt.reps; i++) {
    expand.push(await page.evaluate(() => new Promise(resolve => {
      const row = Array.from(document.querySelectorAll('#panel-folders .grid-body .row')).find(r => r.querySelector('.txt').textContent === 'wide');
      if (row.getAttribute('aria-expanded') === 'true') row.querySelector('.disc').click();
      const t0 = performance.now();
      new MutationObserver((_, mo) => {
        if (document.querySelectorAll('#panel-folders .grid-body .row[aria-level="3"]').length >= 1000) {
          mo.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
        }
      }).observe(document.querySelector('#panel-folders .grid-body'), { childList: true });
      row.querySelector('.disc').click();
    })));
  }
  figures.expand1000 = median(expand);
  // The share of that taken by the Children call alone (HTTP, JSON).
  figures.children = median(await page.evaluate(async reps => {
    const top = await (await fetch('/api/Children', { method: 'POST', body: '[0]' })).json();
    const id = top.result.find(r => r.Name === 'wide').ID;
    const out = [];
    for (let i = 0; i < reps; i++) {
      const t0 = performance.now();
      await (await fetch('/api/Children', { method: 'POST', body: JSON.stringify([id]) })).json();
      out.push(performance.now() - t0);
    }
    return out;
  }, opt.reps));

  // Treemap at 1280 x 820: draw() with layout forced, on the data of the scanned folder.
  await page.evaluate(() => Array.from(document.querySelectorAll('#panel-folders .grid-body .row')).find(r => r.querySelector('.txt').textContent === 'main').click());
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-box').first().waitFor();
  const maps = await page.evaluate(async reps => {
    const { draw } = await import('/treemap.js');
    const area = document.getElementById('map-area');
    const { size, shown } = await import('/format.js');
    const out = [];
    for (let i = 0; i < reps; i++) {
      const t0 = performance.now();
      draw(area, window.fdsa.mapData, 'Size', { size, name: shown, box: () => {} });
      void area.offsetHeight;
      out.push(performance.now() - t0);
      await new Promise(r => requestAnimationFrame(r));
    }
    return { times: out, boxes: area.querySelectorAll('.tm-box').length };
  }, opt.reps);
  figures.treemap = median(maps.times);
  figures.treemapBoxes = maps.boxes;

  // One progress event with 25 live folders, handled and laid out.
  const prog = await page.evaluate(async reps => {
    const S = window.fdsa;
    const live = Array.from({ length: 30 }, (_, i) => ({ Name: `folder ${i}`, Size: 1e9 - i * 1e7, Files: 1000 - i }));
    const out = [];
    document.getElementById('scan-view').hidden = false;
    document.getElementById('result-view').hidden = true;
    S.scanning = true;
    for (let i = 0; i < reps * 10; i++) {
      const t0 = performance.now();
      S.on.progress({ Files: 1000 * i, Dirs: 10 * i, Bytes: 1e6 * i, Errors: i % 3, Current: `/some/folder/${i}`,
        ElapsedMs: 200 * i, Live: live, Phase: '', HashDone: 0, HashTotal: 0 });
      void document.getElementById('live').offsetHeight;
      out.push(performance.now() - t0);
    }
    S.scanning = false;
    return out;
  }, opt.reps);
  figures.progress = median(prog);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  fs.rmSync(home, { recursive: true, force: true });
}

console.log(`tree: ${figures.folders.toLocaleString('en-GB')} folders, scanned in ${figures.scanSeconds.toFixed(1)} s`);
console.log(`done -> result view drawn:   ${fmt(figures.doneToResult)}   (target 300 ms)`);
console.log(`open a folder of 1,000:      ${fmt(figures.expand1000)}   (target 100 ms, median of ${opt.reps})`);
console.log(`  of which Children + JSON: ${fmt(figures.children)}`);
console.log(`treemap at 1280 x 820:       ${fmt(figures.treemap)}   (target 50 ms, ${figures.treemapBoxes} boxes)`);
console.log(`one progress event:          ${fmt(figures.progress)}   (target 2 ms)`);
