// Big and deep trees: every folder reachable through the more row, exactly a thousand folders,
// deep rows keeping their names, figures that fit their columns, and the sort kept by column.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, treeRows, treeNames, waitTreeRows, scrollToRow, treeIdle } from './lib.mjs';

const WIDE = 2500;
let server, dir, deepest;
before(async () => {
  dir = path.join(tempDir('tree'), 'scale');
  const wide = {}, thousand = {};
  for (let i = 0; i < WIDE; i++) wide[`w${String(i).padStart(4, '0')}`] = { 'x.bin': 10 * WIDE - i };
  for (let i = 0; i < 1000; i++) thousand[`t${String(i).padStart(4, '0')}`] = { 'y.bin': 1000 + i };
  makeTree(dir, { wide, thousand, 'top.bin': 100 });
  // Forty levels down, each level named so that the deepest row's name is known.
  deepest = dir;
  for (let i = 1; i <= 40; i++) deepest = path.join(deepest, i === 1 ? 'deep' : `level ${i} of the deep chain`);
  fs.mkdirSync(deepest, { recursive: true });
  fs.writeFileSync(path.join(deepest, 'bottom.bin'), 'x');
  server = await serve();
});

const rows = page => page.locator('#panel-folders .grid-body .row');
const exact = name => new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const rowNamed = (page, name) => rows(page).filter({ has: page.locator('.txt', { hasText: exact(name) }) }).first();
const levelRows = (page, level) => page.locator(`#panel-folders .grid-body .row[aria-level="${level}"]`);

test('the more row opens the next thousand folders until the last one shows', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await rowNamed(page, 'wide').locator('.disc').click();
  await waitTreeRows(page, 3, 1001);
  const first = `${(WIDE - 1000).toLocaleString('en')} smaller folders`;
  await scrollToRow(page, first);
  await rowNamed(page, first).click();
  const second = `${(WIDE - 2000).toLocaleString('en')} smaller folders`;
  await treeIdle(page);
  assert.equal((await treeNames(page, 3)).length, 2001);
  // The keyboard opens the last page.
  await scrollToRow(page, second);
  await rowNamed(page, second).focus();
  await page.keyboard.press('Enter');
  await waitTreeRows(page, 3, WIDE);
  await scrollToRow(page, `w${WIDE - 1}`);
  await rowNamed(page, `w${WIDE - 1}`).waitFor();
  const names = await treeNames(page, 3);
  assert.equal(names.length, WIDE);
  assert.equal(new Set(names).size, WIDE, 'each folder once');
  assert.deepEqual(names.slice(0, 2), ['w0000', 'w0001']);
  assert.equal(names.at(-1), `w${WIDE - 1}`);
  assert.ok(!(await treeRows(page)).some(r => r.kind === 'more'));
  assert.equal(await page.locator('#panel-folders .row.more').count(), 0);
  assert.deepEqual(page.problems, []);
});

test('only the rows in view are built, and scrolling builds the ones that come into view', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await rowNamed(page, 'wide').locator('.disc').click();
  await waitTreeRows(page, 3, 1001);
  assert.ok(await rows(page).count() < 100, `${await rows(page).count()} rows built`);
  const all = (await treeRows(page)).map(r => r.name);
  // At the end, half-way and back at the top: each line of the panel shows a row, in the tree's order.
  for (const at of [1, 0.5, 0]) {
    await page.evaluate(a => {
      const box = document.getElementById('panels');
      box.scrollTop = a * (box.scrollHeight - box.clientHeight);
    }, at);
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    const seen = await page.evaluate(() => {
      const box = document.getElementById('panels').getBoundingClientRect();
      const head = document.querySelector('#panel-folders .grid-head').getBoundingClientRect();
      const body = document.querySelector('#panel-folders .grid-body').getBoundingClientRect();
      const out = [];
      for (let y = head.bottom + 2; y < Math.min(box.bottom, body.bottom) - 2; y += 9) {
        const hit = document.elementFromPoint(box.left + 200, y);
        const r = hit && hit.closest('#panel-folders .grid-body > .row');
        out.push(r ? r.querySelector('.txt').textContent : null);
      }
      return out;
    });
    assert.ok(seen.length > 20 && !seen.includes(null), `scrolled to ${at}: ${seen.join(' | ')}`);
    const idx = [...new Set(seen)].map(n => all.indexOf(n));
    idx.forEach((v, k) => assert.ok(v >= 0 && (k === 0 || v === idx[k - 1] + 1), `scrolled to ${at}: ${seen.join(' | ')}`));
    if (at === 1) assert.equal(seen.at(-1), all.at(-1));
    if (at === 0) assert.equal(seen[0], all[0]);
  }
  assert.deepEqual(page.problems, []);
});

test('a folder of exactly a thousand folders shows them all and no more row', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await rowNamed(page, 'thousand').locator('.disc').click();
  await waitTreeRows(page, 3, 1000);
  await page.waitForTimeout(200);
  const names = await treeNames(page, 3);
  assert.equal(names.length, 1000);
  assert.ok(!(await treeRows(page)).some(r => r.kind === 'more'));
  assert.equal(names.at(-1), 't0000');
  assert.deepEqual(page.problems, []);
});

test('forty levels down a name keeps half the name column and the row shows its depth', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  let name = 'deep';
  for (let level = 2; level <= 40; level++) {
    const row = levelRows(page, level).filter({ has: page.locator('.txt', { hasText: exact(name) }) }).first();
    await row.waitFor();
    await row.locator('.disc').click();
    name = `level ${level} of the deep chain`;
  }
  const last = levelRows(page, 41).first();
  await last.waitFor();
  const fit = await last.evaluate(r => {
    const cell = r.querySelector('.c-name');
    const txt = r.querySelector('.txt');
    const c = cell.getBoundingClientRect(), t = txt.getBoundingClientRect();
    return { cell: c.width, left: t.left - c.left, text: txt.textContent, depth: r.querySelector('.depth')?.textContent };
  });
  assert.equal(fit.text, 'level 40 of the deep chain');
  assert.ok(fit.left <= fit.cell / 2, `the name starts ${fit.left}px into a ${fit.cell}px column`);
  assert.equal(fit.depth, '40');
  assert.equal(await last.locator('.txt').getAttribute('title'), deepest);

  await last.click();
  await page.keyboard.press('Home');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-level')), '1');
  await page.keyboard.press('End');
  assert.ok(await page.evaluate(() => document.activeElement === document.querySelector('#panel-folders .grid-body').lastElementChild));
  await page.keyboard.press('Home');
  await page.keyboard.press('PageDown');
  const after = Number(await page.evaluate(() => Array.from(document.querySelectorAll('#panel-folders .grid-body .row')).indexOf(document.activeElement)));
  assert.ok(after >= 10, `PageDown moved ${after} rows`);
  await page.keyboard.press('PageUp');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-level')), '1');
  assert.deepEqual(page.problems, []);
});

test('counts of a million folders fit their columns', async () => {
  const page = await openPage(server);
  // The back end's figures, made as large as a whole drive's.
  await page.route('**/api/Summary', async route => {
    const res = await route.fetch();
    const body = await res.json();
    body.result.Root.Files = 12345678;
    body.result.Root.Dirs = 1291234;
    await route.fulfill({ response: res, json: body });
  });
  await scanFromBox(page, dir);
  const clipped = await page.locator('#panel-folders .grid-body .row').first().evaluate(r =>
    Array.from(r.querySelectorAll('.cell.right')).filter(c => c.scrollWidth > c.clientWidth).map(c => c.textContent));
  assert.deepEqual(clipped, []);
  const texts = await page.locator('#panel-folders .grid-body .row').first().locator('.cell').allTextContents();
  assert.ok(texts.includes('12,345,678') && texts.includes('1,291,234'), texts.join(' | '));
  assert.deepEqual(page.problems, []);
});

test('the chosen sort stays on its column when a comparison adds the Change column', async () => {
  const own = await serve();
  const cdir = path.join(tempDir('tree'), 'sortkey');
  makeTree(cdir, { a: { 'a.bin': 3000 }, b: { 'b.bin': 2000 } });
  const page = await openPage(own);
  await scanFromBox(page, cdir);
  await page.waitForTimeout(1100); // saved scans are named by the second
  await page.click('#scan');
  await page.locator('#scan-view').waitFor({ state: 'hidden', timeout: 60000 });
  await rows(page).first().waitFor();
  await page.click('#panel-folders .hcell:has-text("Newest file")');
  const marked = () => page.locator('#panel-folders .hcell').evaluateAll(hs =>
    hs.filter(h => h.querySelector('.sort-mark').textContent).map(h => h.textContent));
  assert.deepEqual(await marked(), ['Newest file▼']);
  const box = page.locator('select.compare');
  await box.locator('option').nth(1).waitFor({ state: 'attached' });
  await box.selectOption({ index: 1 });
  await page.locator('#panel-folders .hcell', { hasText: 'Change' }).waitFor();
  assert.deepEqual(await marked(), ['Newest file▼']);
  assert.deepEqual(page.problems, []);
});
