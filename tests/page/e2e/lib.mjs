// Shared helpers of the page's browser tests: generated trees, the real binary in -serve mode,
// Debian's chromium through playwright-core, and the page's own formatting for expected texts.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import { chromium } from 'playwright-core';

export { size, num } from '../../../frontend/dist/app.js';

const BIN = process.env.FDSA_BIN;
if (!BIN) throw new Error('FDSA_BIN must name the FerncoveDiskSpaceAnalyzer binary');

const cleanups = [];
after(async () => {
  for (const f of cleanups.reverse()) await f();
});

export function tempDir(tag) {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), `fdsa-page-${tag}-`));
  cleanups.push(() => fs.rmSync(d, { recursive: true, force: true }));
  return d;
}

// Builds a tree from a plain object: a string or a number is a file (its contents, or that many
// bytes), an object is a folder. Returns the totals a scan must find.
export function makeTree(root, spec) {
  const totals = { files: 0, dirs: 0, bytes: 0 };
  const work = [[root, spec]];
  fs.mkdirSync(root, { recursive: true });
  while (work.length) {
    const [dir, node] = work.pop();
    for (const [name, v] of Object.entries(node)) {
      const p = path.join(dir, name);
      if (typeof v === 'object') {
        fs.mkdirSync(p);
        totals.dirs++;
        work.push([p, v]);
      } else {
        const data = typeof v === 'number' ? Buffer.alloc(v, 0x61) : Buffer.from(v);
        fs.writeFileSync(p, data);
        totals.files++;
        totals.bytes += data.length;
      }
    }
  }
  return totals;
}

// Starts the binary with -serve in a private home; resolves once it has printed its address.
// With a uid, the server runs as that unprivileged user (root reads every folder).
export async function serve(args = [], uid = null) {
  const home = tempDir('home');
  const downloads = path.join(home, 'Downloads');
  fs.mkdirSync(downloads);
  if (uid !== null) {
    fs.chownSync(home, uid, uid);
    fs.chownSync(downloads, uid, uid);
  }
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DOWNLOAD_DIR: downloads,
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const argv = uid === null ? [BIN, '-serve', ...args]
    : ['setpriv', `--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', BIN, '-serve', ...args];
  const proc = spawn(argv[0], argv.slice(1), { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  proc.stderr.on('data', d => { err += d; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address after 20 s; stderr: ${err}`)), 20000);
    proc.stdout.on('data', d => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9A-Za-z_-]+/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[0]); }
    });
    proc.on('exit', code => { clearTimeout(timer); reject(new Error(`exited with ${code}: ${err}`)); });
  });
  const server = { url, proc, home, downloads, origin: new URL(url).origin };
  cleanups.push(() => new Promise(resolve => {
    if (proc.exitCode !== null) { resolve(); return; }
    proc.once('exit', resolve);
    proc.kill('SIGTERM');
  }));
  return server;
}

let browserPromise = null;
export function browser() {
  if (!browserPromise) {
    // playwright gives every launch a fresh profile folder of its own (it refuses --user-data-dir).
    browserPromise = chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    cleanups.push(async () => (await browserPromise).close());
  }
  return browserPromise;
}

// Opens the page of a server in a fresh context. Page errors, failed script loads, CSP reports
// and dialogs are collected in `problems`, which tests check at their end.
export async function openPage(server, opts = {}) {
  const b = await browser();
  const context = await b.newContext({
    viewport: opts.viewport || { width: 1280, height: 820 },
    colorScheme: opts.colorScheme || 'light',
    permissions: ['clipboard-read', 'clipboard-write'],
  });
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', e => page.problems.push(`page error: ${e.message}`));
  page.on('console', m => {
    if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) page.problems.push(`console: ${m.text()}`);
  });
  page.on('response', r => {
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) page.problems.push(`HTTP ${r.status()} for ${r.url()}`);
  });
  page.on('dialog', d => {
    if (opts.onDialog) { opts.onDialog(d); return; }
    page.problems.push(`dialog: ${d.message()}`);
    d.dismiss();
  });
  await page.goto(server.url);
  await pageReady(page);
  return page;
}

// The page has its first answers (Info, the drives): its main part is no longer busy.
export function pageReady(page) {
  return page.waitForFunction(() => document.getElementById('main')?.getAttribute('aria-busy') === 'false');
}

// The summary's figures shown now, so that newResult can tell the next result's from them.
export function markShown(page) {
  return page.evaluate(() => {
    for (const f of document.querySelectorAll('#figures > .figure')) f.setAttribute('data-before', '');
  });
}

// Waits until a result other than the one marked shows with its tree's first rows, and no scan
// runs: what a user sees once a scan or a scan file is done.
export async function newResult(page) {
  await page.waitForFunction(() => !document.getElementById('result-view').hidden &&
    document.getElementById('stop').hidden && document.querySelector('#figures > .figure:not([data-before])') &&
    document.querySelector('#panel-folders [role=treegrid][aria-busy=false]'), null, { timeout: 60000 });
}

// No scan runs and none is being asked for: Scan shows where Stop would.
export async function idle(page) {
  return page.evaluate(() => document.getElementById('stop').hidden && !document.getElementById('scan').hidden);
}

// What the right-click menu is about, as its "Show in file manager" asks the program for it.
export async function menuTarget(page) {
  let asked = null;
  await page.route('**/api/OpenInExplorer', route => {
    const [path, isFile] = JSON.parse(route.request().postData() || '[]');
    asked = { path, isFile };
    return route.fulfill({ json: { result: null } });
  });
  await page.click('#ctx-show');
  await page.waitForFunction(() => document.getElementById('ctx').hidden);
  for (let i = 0; i < 100 && !asked; i++) await page.waitForTimeout(20);
  await page.unroute('**/api/OpenInExplorer');
  return asked;
}

// The rows of the table in `panel` (a selector) as its grid tells assistive technology: only the
// rows in view are built, so it counts them all (the head is one).
export function rowCount(page, panel) {
  return page.evaluate(sel => {
    const grid = document.querySelector(`${sel} [role=table], ${sel} [role=treegrid]`);
    return grid ? Number(grid.getAttribute('aria-rowcount')) - 1 : 0;
  }, panel);
}

// Waits until the table in `panel` has `n` rows.
export function waitRowCount(page, panel, n) {
  return page.waitForFunction(([sel, k]) => {
    const grid = document.querySelector(`${sel} [role=table], ${sel} [role=treegrid]`);
    return grid && Number(grid.getAttribute('aria-rowcount')) - 1 === k;
  }, [panel, n]);
}

// Bytes as size() writes them, back to a number (to its precision).
export function bytesOf(text) {
  const m = /^([\d.]+) (B|KB|MB|GB|TB)$/.exec(text);
  if (!m) throw new Error(`not a size: ${text}`);
  return Number(m[1]) * 1024 ** ['B', 'KB', 'MB', 'GB', 'TB'].indexOf(m[2]);
}

// Waits until the map's file tiles are placed.
export function mapTiled(page) {
  return page.waitForFunction(() => document.getElementById('map-area').getAttribute('aria-busy') === 'false');
}

// Calls an operation as the page does (same origin, the cookie set on load).
export function api(page, op, ...args) {
  return page.evaluate(async ([o, a]) => {
    const r = await fetch('/api/' + o, { method: 'POST', body: JSON.stringify(a) });
    return r.json();
  }, [op, args]);
}

// Scans `dir` and waits for its result. A page opened on a server that holds a result shows that
// one at once: the wait is for a summary other than the one shown before.
export async function scanFromBox(page, dir) {
  await markShown(page);
  await page.fill('#path', dir);
  await page.press('#path', 'Enter');
  // The root opens by itself, its rows a moment after its own: a user sees them before acting.
  await newResult(page);
  await page.locator('#panel-folders .grid-body .row').first().waitFor();
}

// Every row of the grid `grid` (a selector), in order, read as a user reaches them: only the rows
// in view are built, so the panel is scrolled through from the top (and back to where it was),
// each row taken by its place (aria-rowindex) until the grid's row count. A tree's row reads as
// {level, name, kind}, a table's as the texts of its cells.
function gridRows(page, grid) {
  return page.evaluate(async sel => {
    const g = document.querySelector(sel);
    const tree = g.getAttribute('role') === 'treegrid';
    const read = tr => {
      if (!tree) return Array.from(tr.querySelectorAll('.cell'), c => c.textContent);
      const name = tr.querySelector('.txt').textContent;
      const kind = tr.classList.contains('more') ? 'more' : !tr.classList.contains('aux') ? 'folder'
        : name === 'Files in this folder' ? 'files' : 'file';
      return { level: Number(tr.getAttribute('aria-level')), name, kind };
    };
    const box = document.getElementById('panels');
    const count = Number(g.getAttribute('aria-rowcount')) - 1;
    const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    const rows = [];
    let got = 0;
    const was = box.scrollTop;
    box.scrollTop = 0;
    await frame();
    for (;;) {
      for (const tr of g.querySelectorAll('.grid-body > .row[aria-rowindex]')) {
        const i = Number(tr.getAttribute('aria-rowindex')) - 2;
        if (rows[i]) continue;
        rows[i] = read(tr);
        got++;
      }
      if (got >= count || box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
      box.scrollTop += Math.max(1, box.clientHeight - 80);
      await frame();
    }
    box.scrollTop = was;
    await frame();
    return rows.filter(Boolean);
  }, grid);
}

// The folder tree's rows in order, as {level, name, kind}.
export const treeRows = page => gridRows(page, '#panel-folders [role=treegrid]');

// The cells' texts of every row of the table in `panel` (a selector), in order.
export const tableTexts = (page, panel) => gridRows(page, `${panel} [role=table]`);

// The shown names of the tree's rows at `level`.
export async function treeNames(page, level) {
  return (await treeRows(page)).filter(r => r.level === level).map(r => r.name);
}

// Waits until the tree has shown the rows it asked for.
export function treeIdle(page) {
  return page.waitForFunction(() => document.querySelector('#panel-folders [role=treegrid]')?.getAttribute('aria-busy') === 'false');
}

// Waits until the tree has shown what it asked for, and checks that it holds at least `n` rows at
// `level`.
export async function waitTreeRows(page, level, n) {
  await treeIdle(page);
  const have = (await treeRows(page)).filter(r => r.level === level).length;
  if (have < n) throw new Error(`${have} rows at level ${level}, not ${n} or more`);
}

// Scrolls the folder panel as a user would until the row named `name` is in the middle of it.
export async function scrollToRow(page, name) {
  await page.evaluate(async n => {
    const grid = document.querySelector('#panel-folders [role=treegrid]');
    const box = document.getElementById('panels');
    const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    box.scrollTop = 0;
    await frame();
    for (;;) {
      const tr = Array.from(grid.querySelectorAll('.grid-body > .row')).find(r => r.querySelector('.txt').textContent === n);
      if (tr) {
        box.scrollTop += tr.getBoundingClientRect().top - box.getBoundingClientRect().top - box.clientHeight / 2;
        await frame();
        return;
      }
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) throw new Error(`no row named ${n}`);
      box.scrollTop += Math.max(1, box.clientHeight - 80);
      await frame();
    }
  }, name);
}

export async function toastText(page) {
  const t = page.locator('#toast');
  await t.waitFor({ state: 'visible' });
  return t.textContent();
}
