// Starting, following, stopping and ending scans.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, toastText, api, size, num, idle, pageReady, treeIdle } from './lib.mjs';

const small = () => {
  const dir = path.join(tempDir('tree'), 'scanme');
  const totals = makeTree(dir, { 'a.txt': 1500, sub: { 'b.bin': 70000, deeper: { 'c.dat': 3 } }, empty: {} });
  return { dir, totals };
};

test('an empty path box scans nothing and takes the focus', async () => {
  const server = await serve();
  const page = await openPage(server);
  await page.fill('#path', '   ');
  await page.press('#path', 'Enter');
  await page.click('#scan');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'path');
  assert.ok(await page.locator('#start-view').isVisible());
  assert.ok(await idle(page));
  assert.deepEqual(page.problems, []);
});

test('a scan from the path box ends in the result view with the numbers of the scan', async () => {
  const server = await serve();
  const { dir, totals } = small();
  const page = await openPage(server);
  await scanFromBox(page, dir);
  const figures = await page.locator('#figures .figure b').allTextContents();
  assert.deepEqual(figures.slice(0, 3), [size(totals.bytes), num(totals.files), num(totals.dirs)]);
  assert.match(figures[3], /^\d+\.\d s$/);
  const sum = (await api(page, 'Summary')).result;
  assert.equal(sum.Root.Size, totals.bytes);
  assert.match(await page.textContent('#rootline'), new RegExp(`^${dir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} · `));
  assert.equal(await page.locator('#tab-folders').getAttribute('aria-selected'), 'true');
  assert.equal(await page.locator('#export').isEnabled(), true);
  assert.deepEqual(page.problems, []);
});

test('a drive card starts a scan with live progress; Stop ends it early; a second scan is refused', async () => {
  const server = await serve();
  const { dir } = small();
  const page = await openPage(server);
  const other = await openPage(server);
  const card = page.locator('#cards .card').filter({ has: page.locator('.card-title', { hasText: /^\/( |$)/ }) });
  assert.equal(await card.count(), 1, 'the root file system has a card');
  await card.click();
  await page.locator('#scan-view').waitFor({ state: 'visible' });
  await page.locator('#live .live-row:not([hidden])').first().waitFor({ timeout: 20000 });
  assert.notEqual(await page.textContent('#sv-files'), '0');
  assert.ok(await page.locator('#stop').isVisible());
  assert.ok(await page.locator('#browse').isDisabled());
  assert.ok(await page.locator('#chips .chip').first().isDisabled());

  await other.fill('#path', dir);
  await other.press('#path', 'Enter');
  assert.equal(await toastText(other), 'a scan is already running');
  assert.ok(await other.locator('#start-view').isVisible());
  assert.ok(await page.locator('#scan-view').isVisible(), 'the first scan goes on');

  await page.click('#stop');
  await page.locator('#result-view').waitFor({ state: 'visible', timeout: 60000 });
  assert.ok(await page.locator('.note.warn', { hasText: 'Stopped early: totals are incomplete' }).isVisible());
  assert.equal((await api(page, 'Summary')).result.Cancelled, true);
  assert.ok(await page.locator('#scan').isVisible());
  assert.deepEqual([...page.problems, ...other.problems], []);
});

// Two pages on one program never mix two results: one that hears of the new result shows it, one
// that did not (its event stream cut) shows it once an answer comes from it.
test('every open page follows the current result, never the old summary over the new tree', async () => {
  const server = await serve();
  const one = small();
  const two = path.join(tempDir('tree'), 'second');
  makeTree(two, { 'x.bin': 123, only: { 'y.bin': 45 } });
  const page = await openPage(server);
  await scanFromBox(page, one.dir);
  const hearing = await openPage(server);
  const deaf = await openPage(server);
  await deaf.route('**/api/events', route => route.abort());
  await deaf.reload();
  await pageReady(deaf);
  for (const p of [hearing, deaf]) await p.locator('#result-view').waitFor({ state: 'visible' });
  await scanFromBox(page, two);

  const showsTwo = async p => {
    await p.waitForFunction(d => document.getElementById('rootline').textContent.startsWith(d + ' · '), two);
    await treeIdle(p);
    const names = await p.locator('#panel-folders .grid-body .row .txt').allTextContents();
    assert.ok(names.includes('only') && !names.includes('sub'), names.join(' | '));
    assert.equal((await p.locator('#figures .figure b').allTextContents())[0], size(168));
  };
  await showsTwo(hearing);
  // The deaf page still shows the first result; opening a folder asks about the second.
  assert.match(await deaf.textContent('#rootline'), new RegExp(`^${one.dir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} · `));
  await deaf.locator('#panel-folders .grid-body .row', { hasText: 'sub' }).locator('.disc').click();
  await showsTwo(deaf);
  assert.deepEqual([...page.problems, ...hearing.problems, ...deaf.problems.filter(t => !t.includes('/api/events'))], []);
});

test('a failed scan keeps the earlier result and says why', async () => {
  const server = await serve();
  const { dir } = small();
  const page = await openPage(server);
  await scanFromBox(page, dir);
  const before = await page.textContent('#rootline');
  await page.fill('#path', path.join(dir, 'no such folder'));
  await page.press('#path', 'Enter');
  const text = await toastText(page);
  assert.ok(text.length > 0);
  await page.locator('#result-view').waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#rootline'), before);
  assert.ok(await idle(page));
  assert.ok(await page.locator('#scan').isVisible());
  assert.deepEqual(page.problems, []);
});

test('a folder given to -serve is scanned once at start-up', async () => {
  const { dir, totals } = small();
  const server = await serve([dir]);
  const page = await openPage(server);
  await page.locator('#result-view').waitFor({ state: 'visible', timeout: 60000 });
  assert.equal(await page.inputValue('#path'), dir);
  assert.equal((await page.locator('#figures .figure b').allTextContents())[1], num(totals.files));
  const again = await openPage(server);
  // openPage returns once the page has its Info, when a start path would already be scanning.
  assert.ok(await idle(again));
  // It shows the result the program holds; the start path was handed out once, to the first page.
  assert.equal(await again.inputValue('#path'), '', 'the start path is handed out once');
  assert.ok(await again.locator('#result-view').isVisible());
  assert.deepEqual([...page.problems, ...again.problems], []);
});

test('Browse is not offered in a browser, where no folder dialog can open; Remember scans is kept', async () => {
  const server = await serve();
  const page = await openPage(server);
  assert.ok(await page.locator('#browse').isHidden());
  assert.ok(await page.isChecked('#opt-remember'));
  await page.uncheck('#opt-remember');
  await page.reload();
  await pageReady(page);
  assert.equal(await page.isChecked('#opt-remember'), false);
  assert.equal(await page.isChecked('#opt-owners'), false);
  assert.deepEqual(page.problems, []);
});

test('patterns in Leave out are left out of the scan, shown as excluded and kept for the next scans', async () => {
  const server = await serve();
  const dir = path.join(tempDir('tree'), 'scanme');
  makeTree(dir, { 'a.txt': 1500, 'b.iso': 9000, node_modules: { 'x.js': 70000 }, sub: { 'c.dat': 3, 'd.iso': 50 } });
  const page = await openPage(server);
  await page.fill('#opt-exclude', '[bad');
  await page.fill('#path', dir);
  await page.press('#path', 'Enter');
  assert.equal(await toastText(page), "bad exclusion pattern '[bad': '[' without ']'");
  await page.fill('#opt-exclude', 'node_modules/ , *.iso');
  await scanFromBox(page, dir);
  const sum = (await api(page, 'Summary')).result;
  assert.equal(sum.Root.Size, 1500 + 3);
  assert.equal(sum.Root.Files, 2);
  const kids = (await api(page, 'Children', 0, 0)).result;
  const nm = kids.find(k => k.Name === 'node_modules');
  assert.equal(nm.Skipped, 'excluded');
  assert.equal(nm.Size, 0);
  const row = page.locator('#panel-folders .row', { hasText: 'node_modules' });
  assert.ok(await row.locator('.skip', { hasText: 'excluded' }).isVisible());
  await page.reload();
  await pageReady(page);
  assert.equal(await page.inputValue('#opt-exclude'), 'node_modules/ , *.iso');
  assert.deepEqual(page.problems, []);
});
