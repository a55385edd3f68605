// Long tables whose rows differ in height: thousands of duplicate groups of two to five paths,
// and the listed folders that could not be read, some with paths long enough to wrap. Only the
// rows in view are built; scrolling shows every row in order, to the last; menus and keys work.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, tempDir, scanFromBox, rowCount } from './lib.mjs';

const MiB = 1048576;
const GROUPS = 2000;
const copies = g => (g % 7 === 0 ? 5 : g % 3 === 0 ? 3 : 2);
const LOCKED = 600;
let server, dupDir, lockDir;

before(async () => {
  // Sparse files: a group's copies share a size and their first bytes, holes make up the rest,
  // so that thousands of 1 MiB copies take little disk.
  dupDir = path.join(tempDir('tree'), 'dupes');
  for (let g = 0; g < GROUPS; g++) {
    const folder = path.join(dupDir, `f${String(Math.floor(g / 100)).padStart(2, '0')}`);
    fs.mkdirSync(folder, { recursive: true });
    for (let c = 0; c < copies(g); c++) {
      const p = path.join(folder, `g${String(g).padStart(4, '0')} copy ${c}.bin`);
      fs.writeFileSync(p, `group ${g}`);
      fs.truncateSync(p, MiB + g);
    }
  }
  const base = tempDir('tree');
  fs.chmodSync(base, 0o755);
  lockDir = path.join(base, 'locked');
  for (let i = 0; i < LOCKED; i++) {
    // Every fifth name is long enough to wrap in the Folder column.
    const name = `l${String(i).padStart(3, '0')}` + (i % 5 === 0 ? ' long'.repeat(45) : '');
    const p = path.join(lockDir, name);
    fs.mkdirSync(p, { recursive: true });
    fs.chmodSync(p, 0o000);
  }
  server = await serve();
});

const frames = page => page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));

// Scrolls the panels to a share of their height (twice, as rows measured on the way may change
// it), then reads which rows the panel shows, from top to bottom, sampled every 7 px: their
// places in the table's order (aria-rowindex, the head being 1), or -1 where no row is.
async function shownRows(page, key, at) {
  for (let i = 0; i < 2; i++) {
    await page.evaluate(a => {
      const box = document.getElementById('panels');
      box.scrollTop = a * (box.scrollHeight - box.clientHeight);
    }, at);
    await frames(page);
  }
  return page.evaluate(k => {
    const table = document.querySelector(`#panel-${k} [role=table]`);
    const tbody = table.querySelector('.grid-body');
    const box = document.getElementById('panels').getBoundingClientRect();
    const head = table.querySelector('.grid-head').getBoundingClientRect();
    const body = tbody.getBoundingClientRect();
    const out = [];
    for (let y = head.bottom + 2; y < Math.min(box.bottom, body.bottom) - 2; y += 7) {
      const hit = document.elementFromPoint(box.left + 300, y);
      const tr = hit && hit.closest('.grid-body > .row');
      out.push(tr && tr.parentNode === tbody ? Number(tr.getAttribute('aria-rowindex')) - 2 : -1);
    }
    return { seen: out, n: Number(table.getAttribute('aria-rowcount')) - 1 };
  }, key);
}

// Every line of the view shows a row, the rows follow one another in the table's order, and at
// the top and the end the first and the last row show.
async function checkView(page, key, at) {
  const { seen, n } = await shownRows(page, key, at);
  const runs = seen.filter((v, k) => k === 0 || v !== seen[k - 1]);
  const msg = `${key} scrolled to ${at}: ${runs.join(' ')}`;
  assert.ok(seen.length > 20 && !seen.includes(-1), msg);
  runs.forEach((v, k) => assert.ok(k === 0 || v === runs[k - 1] + 1, msg));
  if (at === 0) assert.equal(runs[0], 0, msg);
  if (at === 1) assert.equal(runs.at(-1), n - 1, msg);
}

const built = (page, key) => page.locator(`#panel-${key} .grid-body > .row`).count();

test('thousands of duplicate groups: the groups in view are built, every group can be reached, menus and keys work', async () => {
  const page = await openPage(server);
  await page.check('#opt-dupes');
  await scanFromBox(page, dupDir);
  await page.click('[data-tab=dupes]');
  await page.locator('#panel-dupes .grid-body .row').first().waitFor();
  assert.equal(await rowCount(page, '#panel-dupes'), GROUPS);
  const n = await built(page, 'dupes');
  assert.ok(n < 120, `${n} of ${GROUPS} groups built`);

  for (const at of [1, 0.5, 0.83, 0.2, 1, 0]) await checkView(page, 'dupes', at);
  assert.ok(await built(page, 'dupes') < 120, 'scrolling builds rows in view, not all of them');

  // The last group shows all its paths, one a line, and the line's menu is that path's.
  await checkView(page, 'dupes', 1);
  // The paths of a group's row, as their lines' titles.
  const pathsOf = tr => Array.from(tr.querySelectorAll('.dup-paths > div'), l => l.title);
  const last = await page.locator(`#panel-dupes .grid-body > .row[aria-rowindex="${GROUPS + 1}"]`).evaluate(pathsOf);
  const line = page.locator('#panel-dupes .dup-paths > div', { hasText: last.at(-1) });
  await line.waitFor();
  assert.equal(await line.getAttribute('title'), last.at(-1));
  assert.ok(await line.evaluate(l => l.classList.contains('sub')), 'a later copy in muted type');
  await line.click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  await page.click('#ctx-copy');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), last.at(-1));

  // Sorted by copies, the five-copy groups come first, and the view still has no gaps.
  await page.click('#panel-dupes .hcell:has-text("Copies")');
  await checkView(page, 'dupes', 0);
  const top = await page.locator('#panel-dupes .grid-body > .row').evaluateAll(rs => rs
    .filter(r => Number(r.getAttribute('aria-rowindex')) <= 4).map(r => r.querySelectorAll('.dup-paths > div').length));
  assert.deepEqual(top, [5, 5, 5]);
  for (const at of [0, 0.6, 1]) await checkView(page, 'dupes', at);

  // Keys: End reaches the last group and scrolls it into view, Home the first, arrows step.
  await checkView(page, 'dupes', 0);
  await page.locator('#panel-dupes .grid-body > .row').first().focus();
  const focusedIndex = () => page.evaluate(() => {
    const tr = document.activeElement;
    const box = document.getElementById('panels').getBoundingClientRect();
    const r = tr.getBoundingClientRect();
    return { i: Number(tr.getAttribute('aria-rowindex')) - 2, inView: r.top >= box.top && r.bottom <= box.bottom + 1 };
  });
  await page.keyboard.press('End');
  assert.deepEqual(await focusedIndex(), { i: GROUPS - 1, inView: true });
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await focusedIndex(), { i: GROUPS - 2, inView: true });
  // The menu key on a group offers its first path.
  const first = (await page.evaluate(() => Array.from(document.activeElement.querySelectorAll('.dup-paths > div'), l => l.title)))[0];
  await page.keyboard.press('Shift+F10');
  await page.locator('#ctx').waitFor();
  await page.click('#ctx-copy');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), first);
  await page.locator(`#panel-dupes .grid-body > .row[aria-rowindex="${GROUPS}"]`).focus();
  await page.keyboard.press('Home');
  assert.deepEqual(await focusedIndex(), { i: 0, inView: true });
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await focusedIndex(), { i: 1, inView: true });
  assert.ok(await built(page, 'dupes') < 120);
  assert.deepEqual(page.problems, []);
});

test('the listed folders that could not be read: the rows in view are built, long paths wrap, the last one can be reached', async () => {
  const nobody = await serve([], 65534);
  const page = await openPage(nobody);
  await scanFromBox(page, lockDir);
  await page.click('[data-tab=problems]');
  await page.locator('#panel-problems .grid-body .row').first().waitFor();
  assert.equal(await page.textContent('#panel-problems .hint'),
    `${LOCKED} folders could not be read with your account. Use "Run as root" (top right) to include them. The first 500 are listed.`);
  assert.equal(await rowCount(page, '#panel-problems'), 500);
  const n = await built(page, 'problems');
  assert.ok(n < 120, `${n} of 500 rows built`);

  for (const at of [1, 0.5, 0, 0.75, 1]) await checkView(page, 'problems', at);
  // A long path wraps onto several lines: its row is taller than a one-line row.
  const heights = await page.evaluate(() => Array.from(document.querySelectorAll('#panel-problems .grid-body > .row'))
    .map(r => ({ long: r.textContent.includes(' long long'), h: r.getBoundingClientRect().height })));
  const one = Math.max(...heights.filter(r => !r.long).map(r => r.h));
  assert.ok(heights.some(r => r.long && r.h > 1.5 * one), JSON.stringify(heights));

  await checkView(page, 'problems', 1);
  const lastPath = await page.locator('#panel-problems .grid-body > .row[aria-rowindex="501"] .cell').first().textContent();
  const row = page.locator('#panel-problems .grid-body > .row', { hasText: lastPath }).first();
  assert.deepEqual(await row.locator('.cell').allTextContents(), [lastPath, 'access denied']);
  await row.click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  await page.click('#ctx-copy');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), lastPath);
  assert.ok(await built(page, 'problems') < 120);
  assert.deepEqual(page.problems, []);
});
