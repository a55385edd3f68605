// Opening scan files from the start view: a typed path in a browser, gdu's files and our own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, toastText, api, size, num, markShown, newResult, pageReady } from './lib.mjs';

const BIN = process.env.FDSA_BIN;

const tree = () => {
  const dir = path.join(tempDir('tree'), 'served');
  const totals = makeTree(dir, { 'a.iso': 250000, docs: { 'b.txt': 70000, deep: { 'c.dat': 3 } }, empty: {} });
  return { dir, totals };
};

// Types `file` in the start view's box and waits for the opened result.
async function openTyped(page, file) {
  await markShown(page);
  await page.click('#open-scan');
  await page.locator('#open-scan-path').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'open-scan-path');
  await page.fill('#open-scan-path', file);
  await page.press('#open-scan-path', 'Enter');
  await newResult(page);
  await page.locator('#panel-folders .grid-body .row').first().waitFor();
}

test('a file written by gdu -o opens from a typed path with its totals and every view', async () => {
  const { dir, totals } = tree();
  const file = path.join(tempDir('files'), 'gdu.json');
  execFileSync('gdu', ['-n', '-p', '-o', file, dir]);
  const server = await serve();
  const page = await openPage(server);
  await openTyped(page, file);

  const figures = await page.locator('#figures .figure b').allTextContents();
  assert.deepEqual(figures.slice(0, 3), [size(totals.bytes), num(totals.files), num(totals.dirs)]);
  assert.equal(figures.length, 3, 'gdu does not say how long its scan took: no scan time is shown');
  const line = await page.textContent('#rootline');
  assert.ok(line.startsWith(`${dir} · `), line);
  assert.match(line, / · scanned .+ · opened from gdu\.json$/);
  assert.equal(await page.getAttribute('#rootline', 'title'), `Opened from ${file}`);
  assert.equal(await page.locator('#tab-dupes').isHidden(), true, 'no duplicates in the file, none offered');

  // The tree, the map and the tabs answer on the opened scan.
  const names = await page.locator('#panel-folders .grid-body .row .nm').allTextContents();
  assert.ok(names.some(n => n.includes('docs')), names.join('|'));
  await page.click('#tab-map');
  await page.locator('#map-area .tm-box').first().waitFor();
  await page.click('#tab-files');
  await page.locator('#panel-files').getByText('a.iso').first().waitFor();
  await page.click('#tab-cleanup');
  await page.locator('#panel-cleanup').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#export').isEnabled(), true);
  assert.deepEqual(page.problems, []);
});

test('our own packed export opens; a bad path leaves the start view with its reason', async () => {
  const { dir, totals } = tree();
  const files = tempDir('files');
  const file = path.join(files, 'ours.json.zst');
  execFileSync(BIN, ['-scan', dir, '-q', '-export', file]);
  const server = await serve();
  const page = await openPage(server);

  await page.click('#open-scan');
  await page.fill('#open-scan-path', path.join(files, 'missing.json'));
  await page.press('#open-scan-path', 'Enter');
  assert.match(await toastText(page), /missing\.json/);
  assert.ok(await page.locator('#start-view').isVisible());

  await openTyped(page, file);
  const sum = (await api(page, 'Summary')).result;
  assert.equal(sum.ScanFile, file);
  assert.equal(sum.RootPath, dir);
  assert.equal(sum.Root.Size, totals.bytes);
  const figures = await page.locator('#figures .figure b').allTextContents();
  assert.deepEqual(figures.slice(0, 3), [size(totals.bytes), num(totals.files), num(totals.dirs)]);
  assert.match(figures[3], /^\d+\.\d s$/, 'our file keeps its scan time');
  assert.match(await page.textContent('#rootline'), / · opened from ours\.json\.zst$/);
  // After a reload the opened scan is still the result.
  await page.reload();
  await pageReady(page);
  await page.locator('#result-view').waitFor({ state: 'visible' });
  assert.match(await page.textContent('#rootline'), / · opened from ours\.json\.zst$/);
  assert.deepEqual(page.problems.filter(p => !/HTTP 4\d\d/.test(p)), []);
});

test('a dropped scan file reaches the page as droppedScanFile and is opened', async () => {
  const { dir, totals } = tree();
  const file = path.join(tempDir('files'), 'dropped.json');
  execFileSync(BIN, ['-scan', dir, '-q', '-export', file]);
  assert.ok(fs.statSync(file).size > 0);
  const server = await serve();
  const page = await openPage(server);
  await markShown(page);
  // The window's host hands the dropped path to App, which sends this event (App's tests).
  await page.evaluate(f => window.fdsaEvents.droppedScanFile(f), file);
  await newResult(page);
  assert.equal((await api(page, 'Summary')).result.Root.Files, totals.files);
  assert.deepEqual(page.problems, []);
});
