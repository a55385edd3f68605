// What a user reaches: the result again after a reload, menus and lists by keyboard, names that
// would reorder text, the What-if total in either size mode, and the calls a summary makes.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, size, pageReady } from './lib.mjs';

const MiB = 1048576;
const SPOOF = 'live\u202etxt.exe';
let server, dir;
before(async () => {
  dir = path.join(tempDir('tree'), 'reach');
  makeTree(dir, { [SPOOF]: { 'a.bin': 3000 }, ' blank ': { 'b.bin': 2000 }, 'c.txt': 100, 'd.txt': 50 });
  // An old archive whose size on disk differs from its size: a sparse file of 40 MiB.
  const fd = fs.openSync(path.join(dir, 'sparse.zip'), 'w');
  fs.ftruncateSync(fd, 40 * MiB);
  fs.closeSync(fd);
  const old = Date.now() / 1000 - 3 * 365 * 86400;
  fs.utimesSync(path.join(dir, 'sparse.zip'), old, old);
  server = await serve();
});

const focused = page => page.evaluate(() => {
  const a = document.activeElement;
  return a ? (a.id || a.textContent.trim()) : '';
});

test('a reload shows the result the program still holds, with Export on', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.reload();
  await page.locator('#result-view').waitFor({ state: 'visible' });
  await page.locator('#panel-folders .grid-body .row').nth(1).waitFor();
  assert.ok(await page.locator('#start-view').isHidden());
  assert.ok(await page.locator('#export').isEnabled());
  assert.equal(await page.locator('#panel-folders .grid-body .row').first().locator('.txt').textContent(), dir);
  assert.deepEqual(page.problems, []);
});

test('menus move with the arrow keys and Escape gives the focus back', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.focus('#export');
  await page.keyboard.press('Enter');
  await page.locator('#export-menu').waitFor();
  assert.equal(await focused(page), 'Report (web page)');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(page), 'Scan file (for ncdu, gdu or this app)');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(page), 'All folders (CSV)');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focused(page), 'Age (CSV)', 'Up from the first item wraps to the last shown');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#export-menu').isHidden());
  assert.equal(await focused(page), 'export');

  // The right-click menu of a focused row, and back to the row.
  const row = page.locator('#panel-folders .grid-body .row').nth(1);
  await row.click();
  await row.click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(page), 'ctx-copy');
  await page.keyboard.press('Escape');
  assert.ok(await page.evaluate(() => document.activeElement.matches('#panel-folders .grid-body .row.sel')));
  // A chosen item gives the focus back too, so that the keys go on where they were.
  await page.keyboard.press('Shift+F10');
  await page.locator('#ctx').waitFor();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.locator('#ctx').waitFor({ state: 'hidden' });
  assert.ok(await page.evaluate(() => document.activeElement.matches('#panel-folders .grid-body .row.sel')));
  assert.deepEqual(page.problems, []);
});

test('the rows of Largest files take the keyboard', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=files]');
  const rows = page.locator('#panel-files .grid-body .row');
  await rows.nth(3).waitFor();
  const at = () => page.evaluate(() => Array.from(document.querySelectorAll('#panel-files .grid-body .row')).indexOf(document.activeElement));
  // Tab goes from the tab through the sortable headers to the first row.
  await page.focus('#tab-files');
  for (let i = 0; i < 8 && await at() < 0; i++) await page.keyboard.press('Tab');
  assert.equal(await at(), 0, 'Tab reaches the first row');
  await page.keyboard.press('ArrowDown');
  assert.equal(await at(), 1);
  await page.keyboard.press('End');
  assert.equal(await at(), await rows.count() - 1);
  await page.keyboard.press('Home');
  assert.equal(await at(), 0);
  await page.keyboard.press('Shift+F10');
  await page.locator('#ctx').waitFor();
  await page.keyboard.press('Escape');
  assert.deepEqual(page.problems, []);
});

test('names with text-reordering characters and outer blanks show them visibly', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  const rows = page.locator('#panel-folders .grid-body .row[aria-level="2"] .txt');
  await rows.filter({ hasText: '␣blank␣' }).first().waitFor();
  const names = await rows.allTextContents();
  assert.ok(names.includes('live\\u202etxt.exe'), names.join(' | '));
  assert.ok(names.includes('␣blank␣'), names.join(' | '));
  assert.ok(!names.some(n => n.includes('\u202e')));
  assert.deepEqual(page.problems, []);
});

test('the What-if total follows the size mode', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=whatif]');
  await page.locator('#whatif-list input').first().waitFor();
  assert.equal(await page.textContent('#whatif-result .wi-big'), size(40 * MiB));
  await page.selectOption('#mode', 'Alloc');
  await page.waitForFunction(s => document.querySelector('#whatif-result .wi-big').textContent !== s, size(40 * MiB));
  const alloc = await page.evaluate(async () => {
    const r = await fetch('/api/CatAge', { method: 'POST', body: '[]' });
    const list = (await r.json()).result;
    return list.filter(c => c.Category === 'Archives').reduce((a, c) => a + c.Age.reduce((x, y) => x + y.Alloc, 0), 0);
  });
  assert.ok(alloc < MiB, `a sparse file takes ${alloc} bytes on disk`);
  assert.equal(await page.textContent('#whatif-result .wi-big'), size(alloc));
  assert.deepEqual(page.problems, []);
});

test('the summary asks for the saved scans once, not on every drawing', async () => {
  const page = await openPage(server);
  let asked = 0;
  page.on('request', r => { if (r.url().endsWith('/api/Snapshots')) asked++; });
  await scanFromBox(page, dir);
  for (const mode of ['Alloc', 'Size', 'Alloc']) {
    await page.selectOption('#mode', mode);
    await page.locator('#panel-folders .grid-body .row').nth(1).waitFor();
  }
  await page.waitForTimeout(300);
  assert.equal(asked, 1);
  assert.deepEqual(page.problems, []);
});

test('a scan of a whole drive shows the share of its used space counted and the time left', async () => {
  const page = await openPage(server);
  // The drive list names the folder as a drive of 100 MiB used; the scan is held at its start
  // so that the progress records the back end sends can be handed to the page one by one.
  await page.route('**/api/Drives', route => route.fulfill({
    json: { result: [{ Path: dir, Label: '', Type: 'fixed', Total: 300 * MiB, Free: 200 * MiB }] },
  }));
  await page.route('**/api/StartScan', route => route.fulfill({ json: { result: null } }));
  await page.reload();
  await pageReady(page);
  await page.locator('#cards .card').first().waitFor({ state: 'attached' });
  assert.equal(await page.locator('#cards .card').count(), 1);
  await page.fill('#path', dir);
  await page.press('#path', 'Enter');
  await page.locator('#scan-view').waitFor();
  const progress = (bytes, ms, files = 10, dirs = 2) => page.evaluate(([b, t, f, d]) => window.fdsaEvents.progress({
    Files: f, Dirs: d, Bytes: b, Errors: 0, Current: '', ElapsedMs: t, Live: null, Phase: 'walk', HashDone: 0, HashTotal: 0,
  }), [bytes, ms, files, dirs]);
  await progress(25 * MiB, 60000);
  assert.equal(await page.textContent('#sv-share'), "25% of the drive's used space · about 3 minutes left");
  await progress(99 * MiB, 61000);
  assert.equal(await page.textContent('#sv-share'), "99% of the drive's used space · less than a minute left");
  // One of a thing is counted in the singular.
  await progress(99 * MiB, 62000, 1, 1);
  assert.match(await page.textContent('#scan-view .scan-big'), /^1 file · /);
  assert.match(await page.textContent('#scan-view .scan-big + .muted'), /^1 folder · /);
  assert.deepEqual(page.problems, []);
});
