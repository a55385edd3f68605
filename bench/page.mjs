// Page speed in Chromium, measured with the Performance API against the real binary in -serve
// mode on a generated tree (1,000,000 folders by default) with a folder of 1,000 subfolders:
//   done -> result view drawn, opening the 1,000-child folder, sorting the tree of 1,000 rows,
//   one frame of scrolling the tree against a static list of the same rows, switching to the
//   Largest files tab, drawing the treemap at 1280 x 820, handling one progress event (25 live rows);
//   then, on a second scan with N duplicate groups of two to five copies, switching to the
//   Duplicates tab, against building every group's row at once.
// Usage: node bench/page.mjs [--bin PATH] [--dirs N] [--files N] [--groups N] [--cache DIR] [--reps N] [--profile 1]
// With --profile 1 each timed action is also run under Chromium's CPU profiler and the functions
// with the most self time are printed.
// The tree is made once by bench/gentree.c under the cache folder (default /tmp/fdsa-bench).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const opt = { bin: process.env.FDSA_BIN || path.join(here, '../build/release/FerncoveDiskSpaceAnalyzer'),
  dirs: 1000000, files: 1000000, groups: 5000, cache: process.env.FDSA_BENCH_DIR || '/tmp/fdsa-bench', reps: 15, profile: 0 };
for (let i = 2; i < process.argv.length; i += 2) {
  const k = process.argv[i].replace(/^--/, '');
  if (!(k in opt)) { console.error(`unknown option ${process.argv[i]}`); process.exit(2); }
  opt[k] = typeof opt[k] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
if (!fs.existsSync(opt.bin)) { console.error(`no binary at ${opt.bin}: run make build or pass --bin`); process.exit(2); }

const median = xs => { const s = xs.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const quantile = (xs, q) => { const s = xs.slice().sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * q))]; };
const fmt = ms => `${ms.toFixed(2)} ms`;
// The median of the repetitions and their range.
const spread = xs => `${fmt(median(xs))}  [${xs.length} reps: ${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)}]`;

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
const profiles = {};
const frames = opt.reps * 20; // scroll frames measured
let cpu = {};
try {
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 820 } })).newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('main')?.getAttribute('aria-busy') === 'false');
  // The grid's tables, as its module holds them, for the timings below to reach synchronously.
  await page.evaluate(async () => { window.benchTables = (await import('/grid.js')).tables; });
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
  figures.folders = await page.evaluate(async () => (await import('/store.js')).S.result.summary.Root.Dirs);

  // Each timed action: the wall times of its repetitions, then once more traced for the main
  // thread's CPU time (which the other work on a shared machine does not stretch); with --profile,
  // once more under the CPU profiler.
  const cdp = await page.context().newCDPSession(page);
  if (opt.profile) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.setSamplingInterval', { interval: 100 }); }
  const mainCpu = async fn => {
    const events = [];
    const collect = e => events.push(...e.value);
    cdp.on('Tracing.dataCollected', collect);
    const complete = new Promise(resolve => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
    const result = await fn();
    await cdp.send('Tracing.end');
    await complete;
    cdp.off('Tracing.dataCollected', collect);
    const main = events.find(e => e.name === 'thread_name' && e.args.name === 'CrRendererMain');
    let ms = 0;
    for (const e of events) {
      if (main && e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.name === 'RunTask') ms += (e.tdur ?? e.dur) / 1000;
    }
    return { result, ms };
  };

  // `before` readies each repetition outside the timing and the trace.
  const timed = async (name, once, before = async () => {}) => {
    const out = [];
    for (let i = 0; i < opt.reps; i++) { await before(); out.push(await once(i)); }
    await before();
    cpu[name] = (await mainCpu(() => once(opt.reps))).ms;
    if (opt.profile) {
      await before();
      await cdp.send('Profiler.start');
      await once(opt.reps + 1);
      const { profile } = await cdp.send('Profiler.stop');
      profiles[name] = topSelf(profile);
    }
    return out;
  };

  // Opening the folder of 1,000 children (Children through HTTP, 1,001 rows, the ones in view built
  // and painted).
  figures.expand1000 = await timed('open a folder of 1,000', () => page.evaluate(() => new Promise(resolve => {
    const t = window.benchTables.folders;
    const m = t.rows.find(r => r.rec.Name === 'wide');
    const el = () => Array.from(t.tbody.children).find(r => r.querySelector('.txt').textContent === 'wide');
    if (m.open) el().querySelector('.disc').click();
    const t0 = performance.now();
    new MutationObserver((_, mo) => {
      if (t.rows.filter(r => r.parent === m).length >= 1000) {
        mo.disconnect();
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
      }
    }).observe(t.tbody, { childList: true });
    el().querySelector('.disc').click();
  })));
  // The share of that taken by the Children call alone (HTTP, JSON).
  figures.children = await page.evaluate(async reps => {
    const top = await (await fetch('/api/Children', { method: 'POST', body: '[0]' })).json();
    const id = top.result.find(r => r.Name === 'wide').ID;
    const out = [];
    for (let i = 0; i < reps; i++) {
      const t0 = performance.now();
      await (await fetch('/api/Children', { method: 'POST', body: JSON.stringify([id]) })).json();
      out.push(performance.now() - t0);
    }
    return out;
  }, opt.reps);

  // Sorting the tree (the folder of 1,000 open) by a column head, painted.
  const heads = ['Name', 'Size', 'Files', 'Newest file'];
  figures.sort1000 = await timed('sort 1,000 rows', i => page.evaluate(col => new Promise(resolve => {
    const head = Array.from(document.querySelectorAll('#panel-folders .hcell')).find(h => h.querySelector('.th-label').textContent === col);
    const t0 = performance.now();
    head.click();
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
  }), heads[i % heads.length]));
  figures.treeRows = await page.evaluate(() => window.benchTables.folders.rows.length);

  // Scrolling, one step of 37 px a frame: the time between frames and the main thread's CPU time
  // per frame (traced), the tree against a static list of the same rows (each built as the tree
  // builds it) in a box of the same size.

  const scrollRun = id => mainCpu(() => page.evaluate(async ([boxId, n]) => {
    const box = document.getElementById(boxId);
    const gaps = [];
    let last = 0, y = 0;
    const max = box.scrollHeight - box.clientHeight;
    box.scrollTop = 0;
    await new Promise(resolve => {
      let k = 0;
      const step = now => {
        if (last) gaps.push(now - last);
        last = now;
        if (++k > n) { resolve(); return; }
        y = (y + 37) % max;
        box.scrollTop = y;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    box.scrollTop = 0;
    return gaps;
  }, [id, frames]));
  const treeScroll = await scrollRun('panels');
  figures.scrollRows = await page.evaluate(() => {
    const t = window.benchTables.folders;
    const r = document.getElementById('panels').getBoundingClientRect();
    const host = document.createElement('div');
    host.className = 'panels';
    host.id = 'bench-static';
    Object.assign(host.style, { position: 'fixed', left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px', background: 'Canvas', zIndex: '5' });
    const table = t.table.cloneNode(false);
    table.append(t.table.querySelector('.grid-head').cloneNode(true));
    const body = document.createElement('div');
    body.className = 'grid-body';
    for (const m of t.rows) {
      const tr = document.createElement('div');
      tr.className = 'row';
      tr.setAttribute('role', 'row');
      t.build(m, tr);
      body.append(tr);
    }
    table.append(body);
    const wrap = document.createElement('div');
    wrap.className = 'table-wrap';
    wrap.append(table);
    host.append(wrap);
    document.getElementById('panel-folders').append(host);
    return t.rows.length;
  });
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => setTimeout(r, 100))));
  const listScroll = await scrollRun('bench-static');
  await page.evaluate(() => document.getElementById('bench-static').remove());
  figures.scroll = { tree: { gaps: treeScroll.result, cpu: treeScroll.ms / frames }, list: { gaps: listScroll.result, cpu: listScroll.ms / frames } };

  // Switching to the Largest files tab (TopFiles, its rows in view built, painted), from Folders.
  figures.filesTab = await timed('switch to Largest files', () => page.evaluate(() => new Promise(resolve => {
    const before = window.benchTables.files;
    const panel = document.getElementById('panel-files');
    const t0 = performance.now();
    new MutationObserver((_, mo) => {
      if (window.benchTables.files !== before && panel.querySelector('.grid-body .row')) {
        mo.disconnect();
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
      }
    }).observe(panel, { childList: true, subtree: true });
    document.querySelector('[data-tab=files]').click();
  })), () => page.click('[data-tab=folders]'));
  figures.topFiles = await page.evaluate(() => window.benchTables.files.rows.length);
  await page.click('[data-tab=folders]');

  // Treemap at 1280 x 820: draw() with layout forced, on the data of the scanned folder.
  await page.evaluate(async () => {
    const t = window.benchTables.folders;
    document.getElementById('panels').scrollTop = t.rows.findIndex(m => m.rec.Name === 'main') * t.h;
    await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    Array.from(t.tbody.children).find(r => r.querySelector('.txt').textContent === 'main').click();
  });
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-box').first().waitFor();
  const maps = await page.evaluate(async reps => {
    const { draw } = await import('/treemap.js');
    const area = document.getElementById('map-area');
    const { size, shown } = await import('/format.js');
    const { S } = await import('/store.js');
    const out = [];
    for (let i = 0; i < reps; i++) {
      const t0 = performance.now();
      draw(area, S.result.mapData, 'Size', { size, name: shown, box: () => {} });
      void area.offsetHeight;
      out.push(performance.now() - t0);
      await new Promise(r => requestAnimationFrame(r));
    }
    return { times: out, boxes: area.querySelectorAll('.tm-box').length };
  }, opt.reps);
  figures.treemap = median(maps.times);
  figures.treemapBoxes = maps.boxes;

  // Switching to the Duplicates tab (Duplicates through HTTP, the groups in view built, painted),
  // from Folders, on a scan of `groups` duplicate groups; and every group's row built at once in
  // a static list, as a table that builds all its rows would.
  if (opt.groups > 0) {
    const dupTree = path.join(opt.cache, `page-dupes-${opt.groups}`);
    if (!fs.existsSync(path.join(dupTree, '.complete'))) {
      fs.rmSync(dupTree, { recursive: true, force: true });
      console.log(`making ${dupTree} (once)...`);
      // Sparse copies of 1 MiB and more: a group shares a size and its first bytes.
      for (let g = 0; g < opt.groups; g++) {
        const folder = path.join(dupTree, `f${String(Math.floor(g / 200)).padStart(3, '0')}`);
        fs.mkdirSync(folder, { recursive: true });
        for (let c = 0; c < (g % 7 === 0 ? 5 : g % 3 === 0 ? 3 : 2); c++) {
          const p = path.join(folder, `group ${g} copy ${c}.bin`);
          fs.writeFileSync(p, `group ${g}`);
          fs.truncateSync(p, (1 << 20) + g);
        }
      }
      fs.writeFileSync(path.join(dupTree, '.complete'), '');
    }
    await page.click('[data-tab=folders]');
    await page.evaluate(() => {
      for (const f of document.querySelectorAll('#figures > .figure')) f.setAttribute('data-before', '');
      document.getElementById('opt-dupes').checked = true;
    });
    const t0 = Date.now();
    await page.fill('#path', dupTree);
    await page.press('#path', 'Enter');
    await page.waitForFunction(() => !document.getElementById('result-view').hidden &&
      document.getElementById('stop').hidden && document.querySelector('#figures > .figure:not([data-before])'),
    null, { timeout: 600000 });
    figures.dupScanSeconds = (Date.now() - t0) / 1000;
    figures.dupesTab = await timed('switch to Duplicates', () => page.evaluate(() => new Promise(resolve => {
      const before = window.benchTables.dupes;
      const panel = document.getElementById('panel-dupes');
      const t0 = performance.now();
      new MutationObserver((_, mo) => {
        if (window.benchTables.dupes !== before && panel.querySelector('.grid-body .row')) {
          mo.disconnect();
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
        }
      }).observe(panel, { childList: true, subtree: true });
      document.querySelector('[data-tab=dupes]').click();
    })), () => page.click('[data-tab=folders]'));
    await page.click('[data-tab=dupes]');
    await page.locator('#panel-dupes .grid-body .row').first().waitFor();
    const groups = await page.evaluate(async () => {
      const t = window.benchTables.dupes;
      return { rows: t.rows.length, built: t.tbody.children.length };
    });
    figures.dupGroups = groups.rows;
    figures.dupBuilt = groups.built;
    figures.dupesAll = await timed('build every group', () => page.evaluate(() => new Promise(resolve => {
      const t = window.benchTables.dupes;
      const t0 = performance.now();
      const body = document.createElement('div');
      body.className = 'grid-body';
      for (const m of t.rows) {
        const tr = document.createElement('div');
        tr.className = 'row';
        tr.setAttribute('role', 'row');
        t.build(m, tr);
        body.append(tr);
      }
      t.tbody.after(body);
      void body.offsetHeight;
      requestAnimationFrame(() => setTimeout(() => { body.remove(); resolve(performance.now() - t0); }, 0));
    })));
    await page.click('[data-tab=folders]');
  }

  // One progress event with 25 live folders, handled and laid out.
  const prog = await page.evaluate(async reps => {
    const { set } = await import('/store.js');
    const live = Array.from({ length: 30 }, (_, i) => ({ Name: `folder ${i}`, Size: 1e9 - i * 1e7, Files: 1000 - i }));
    const out = [];
    document.getElementById('scan-view').hidden = false;
    document.getElementById('result-view').hidden = true;
    set({ phase: 'scanning' });
    for (let i = 0; i < reps * 10; i++) {
      const t0 = performance.now();
      window.fdsaEvents.progress({ Files: 1000 * i, Dirs: 10 * i, Bytes: 1e6 * i, Errors: i % 3, Current: `/some/folder/${i}`,
        ElapsedMs: 200 * i, Live: live, Phase: '', HashDone: 0, HashTotal: 0 });
      void document.getElementById('live').offsetHeight;
      out.push(performance.now() - t0);
    }
    set({ phase: 'idle' });
    return out;
  }, opt.reps);
  figures.progress = median(prog);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  fs.rmSync(home, { recursive: true, force: true });
}

const w = figures.scroll;
console.log(`tree: ${figures.folders.toLocaleString('en-GB')} folders, scanned in ${figures.scanSeconds.toFixed(1)} s; Chromium, 1280 x 820`);
const c = name => `; main thread ${fmt(cpu[name])} CPU`;
console.log(`done -> result view drawn:   ${fmt(figures.doneToResult)}   (target 300 ms)`);
console.log(`open a folder of 1,000:      ${spread(figures.expand1000)}${c('open a folder of 1,000')}   (target 100 ms)`);
console.log(`  of which Children + JSON: ${spread(figures.children)}`);
console.log(`sort ${figures.treeRows.toLocaleString('en-GB')} rows:            ${spread(figures.sort1000)}${c('sort 1,000 rows')}   (target 100 ms)`);
for (const [name, f] of [['tree', w.tree], ['static list', w.list]]) {
  console.log(`scroll, ${name.padEnd(12)}        frame every ${fmt(median(f.gaps))} (p95 ${fmt(quantile(f.gaps, 0.95))}, max ${fmt(Math.max(...f.gaps))}); main thread ${fmt(f.cpu)} CPU a frame`);
}
console.log(`  (${frames} frames of 37 px over ${figures.scrollRows.toLocaleString('en-GB')} rows; the tree no slower than the static list)`);
console.log(`switch to Largest files:     ${spread(figures.filesTab)}${c('switch to Largest files')}   (target 150 ms, ${figures.topFiles} files)`);
if (figures.dupesTab) {
  console.log(`switch to Duplicates:        ${spread(figures.dupesTab)}${c('switch to Duplicates')}   (${figures.dupGroups.toLocaleString('en-GB')} groups, ${figures.dupBuilt} rows built; scanned in ${figures.dupScanSeconds.toFixed(1)} s)`);
  console.log(`  every group built at once: ${spread(figures.dupesAll)}${c('build every group')}`);
}
console.log(`treemap at 1280 x 820:       ${fmt(figures.treemap)}   (target 50 ms, ${figures.treemapBoxes} boxes)`);
console.log(`one progress event:          ${fmt(figures.progress)}   (target 2 ms)`);
for (const [name, top] of Object.entries(profiles)) {
  console.log(`profile of ${name} (self time):`);
  for (const f of top) console.log(`  ${f.ms.toFixed(1).padStart(7)} ms  ${f.name}`);
}

// The functions of a CPU profile with the most self time.
function topSelf(profile, n = 8) {
  const self = new Map();
  const byId = new Map(profile.nodes.map(node => [node.id, node]));
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url ? f.url.replace(/^.*\//, '') + ':' + (f.lineNumber + 1) : ''}`.trim();
    self.set(key, (self.get(key) || 0) + (profile.timeDeltas[i] || 0) / 1000);
  });
  return Array.from(self, ([name, ms]) => ({ name, ms })).sort((a, b) => b.ms - a.ms).slice(0, n);
}
