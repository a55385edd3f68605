// The result view: summary, folder tree (open, sort, more row, files row, keyboard), the
// right-click menu, hostile names and the size mode.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, toastText, size, treeRows, treeNames, waitTreeRows, api } from './lib.mjs';

const HOSTILE = '<img src=x onerror=alert(1)>';
let server, dir;

before(async () => {
  dir = path.join(tempDir('tree'), 'results');
  const big = {};
  for (let i = 0; i < 1001; i++) big[`d${String(i).padStart(4, '0')}`] = { 'x.bin': 2000 - i };
  makeTree(dir, {
    'notes.txt': 3000, 'photo.jpg': 5000,
    big,
    [HOSTILE]: { 'evil.txt': 100 },
    docs: { 'a.pdf': 400000, sub: { 'b.doc': 50000 } },
  });
  server = await serve();
});

const rowsAt = (page, level) => page.locator(`#panel-folders .grid-body .row[aria-level="${level}"]`);
const names = treeNames;
const exact = name => new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const rowNamed = (page, name) => page.locator('#panel-folders .grid-body .row').filter({ has: page.locator('.txt', { hasText: exact(name) }) }).first();

test('the tree opens folders, shows the files row and the more row, and sorts by its headers', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  assert.deepEqual(await names(page, 1), [dir]);
  assert.deepEqual(await names(page, 2), ['big', 'docs', 'Files in this folder', HOSTILE]);
  const filesRow = rowNamed(page, 'Files in this folder');
  const total = 8000 + 400000 + 50000 + 100 + sumBig();
  assert.deepEqual((await filesRow.locator('.cell').allTextContents()).slice(1),
    [size(8000), (8000 * 100 / total).toFixed(1) + '%', '2', '', '']);

  await rowNamed(page, 'big').locator('.disc').click();
  await waitTreeRows(page, 3, 1001);
  assert.equal((await names(page, 3)).length, 1001);
  assert.equal((await names(page, 3)).at(-1), '1 smaller folders');
  // Only the rows in view and a few around them are built.
  assert.ok(await rowsAt(page, 3).count() < 100, `${await rowsAt(page, 3).count()} rows built`);
  assert.equal(await rowNamed(page, 'big').getAttribute('aria-expanded'), 'true');

  // Name ascending: folders A to Z, each keeping its open children; files and more rows last.
  await page.click('#panel-folders .hcell:has-text("Name")');
  assert.equal(await page.textContent('#panel-folders .hcell:has-text("Name") .sort-mark'), '▲');
  let level2 = await names(page, 2);
  assert.ok(level2.indexOf('big') < level2.indexOf('docs'));
  assert.equal(level2.at(-1), 'Files in this folder');
  const level3 = await names(page, 3);
  assert.equal(level3[0], 'd0000');
  assert.equal(level3.at(-1), '1 smaller folders');
  const order = (await treeRows(page)).map(r => r.name);
  assert.equal(order[order.indexOf('big') + 1], 'd0000', 'children stay under their folder');

  await page.click('#panel-folders .hcell:has-text("Name")');
  assert.equal(await page.textContent('#panel-folders .hcell:has-text("Name") .sort-mark'), '▼');
  level2 = await names(page, 2);
  assert.ok(level2.indexOf('docs') < level2.indexOf('big'));
  assert.equal(level2.at(-1), 'Files in this folder');

  // Closing drops the subtree.
  await rowNamed(page, 'big').locator('.disc').click();
  assert.equal(await rowsAt(page, 3).count(), 0);
  assert.deepEqual(await names(page, 3), []);
  assert.deepEqual(page.problems, []);
});

function sumBig() {
  let s = 0;
  for (let i = 0; i < 1001; i++) s += 2000 - i;
  return s;
}

test('names from the disk are shown as text, never as markup', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  const row = rowNamed(page, HOSTILE);
  assert.equal(await row.locator('.txt').textContent(), HOSTILE);
  assert.equal(await page.locator('#result-view img').count(), 0);
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-box').first().waitFor();
  assert.equal(await page.locator('#map-area img').count(), 0);
  assert.deepEqual(page.problems, [], 'no script ran from a name');
});

test('the keyboard moves through the tree and opens rows; the right-click menu copies a path', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await rowsAt(page, 1).click();
  await page.keyboard.press('ArrowDown');
  assert.equal(await rowNamed(page, 'big').getAttribute('aria-selected'), 'true');
  await page.keyboard.press('ArrowDown');
  const docs = rowNamed(page, 'docs');
  assert.equal(await docs.getAttribute('aria-selected'), 'true');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-level')), '2');
  await page.keyboard.press('ArrowRight');
  await rowNamed(page, 'sub').waitFor();
  assert.equal(await docs.getAttribute('aria-expanded'), 'true');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await docs.getAttribute('aria-expanded'), 'false');
  await page.keyboard.press('Enter');
  await rowNamed(page, 'sub').waitFor();
  // Left on a closed row goes to the folder that holds it.
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-level')), '3');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await docs.getAttribute('aria-selected'), 'true');
  assert.equal(await docs.getAttribute('aria-expanded'), 'true');

  await rowsAt(page, 2).filter({ has: page.locator('.txt', { hasText: 'Files in this folder' }) }).click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  assert.equal(await page.textContent('#ctx-show'), 'Show in file manager');
  await page.click('#ctx-copy');
  assert.equal(await toastText(page), 'Path copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), dir, 'the files row offers its folder');
  assert.ok(await page.locator('#ctx').isHidden());

  await docs.click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#ctx').isHidden());
  assert.deepEqual(page.problems, []);
});

test('size on disk changes the totals label and rebuilds the tree with only the root open', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await rowNamed(page, 'docs').locator('.disc').click();
  await rowNamed(page, 'sub').waitFor();
  await page.selectOption('#mode', 'Alloc');
  await page.locator('#figures .figure .muted', { hasText: 'on disk' }).waitFor();
  await rowsAt(page, 2).first().waitFor();
  assert.equal(await rowsAt(page, 3).count(), 0);
  const root = (await api(page, 'Summary')).result.Root;
  assert.equal(await page.textContent('#figures .figure b'), size(root.Alloc));
  assert.deepEqual(page.problems, []);
});
