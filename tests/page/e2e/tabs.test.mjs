// The analysis tabs, the export menu and the comparison with an earlier remembered scan.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, toastText, size } from './lib.mjs';

const MiB = 1048576;
let server, dir;
before(async () => {
  dir = path.join(tempDir('tree'), 'tabs');
  makeTree(dir, {
    'movie.mp4': 3 * MiB + 1, 'readme': 'hello', 'old.zip': 1.5 * MiB,
    'copy-a': { 'same.bin': 2 * MiB }, 'copy-b': { 'same.bin': 2 * MiB },
    '.local': { share: { Trash: { 'junk.iso': 11 * MiB } } },
  });
  const old = Date.now() / 1000 - 3 * 365 * 86400;
  fs.utimesSync(path.join(dir, 'old.zip'), old, old);
  server = await serve();
});

async function scanWithAll(page) {
  await page.check('#opt-owners');
  await page.check('#opt-dupes');
  await scanFromBox(page, dir);
}

const cells = (row) => row.locator('.cell').allTextContents();

test('each analysis tab shows the scan from its angle', async () => {
  const page = await openPage(server);
  await scanWithAll(page);

  await page.click('[data-tab=files]');
  const files = page.locator('#panel-files .grid-body .row');
  await files.first().waitFor();
  assert.equal(await files.count(), 6);
  const top = await cells(files.first());
  assert.equal(top[0], '1');
  assert.match(top[1], /^junk\.iso/);
  assert.equal(top[2], size(11 * MiB));
  await page.click('#panel-files .hcell:has-text("#")');
  assert.match((await cells(files.first()))[1], /^readme/, 'the first sort by # puts the smallest first');

  await page.click('[data-tab=types]');
  const archives = page.locator('#panel-types .row.cat', { hasText: 'Archives' });
  await archives.click();
  await page.locator('#panel-types .row.ext', { hasText: '.zip' }).waitFor();
  await page.locator('#panel-types .row.cat', { hasText: 'No extension' }).click();
  await page.locator('#panel-types .row.ext', { hasText: '(no extension)' }).waitFor();

  await page.click('[data-tab=age]');
  await page.locator('#panel-age .grid-body .row').nth(4).waitFor();
  const ages = await page.locator('#panel-age .grid-body .row .cell:first-child').allTextContents();
  assert.deepEqual(ages, ['Under 30 days', '30 to 90 days', '90 days to 1 year', '1 to 5 years', 'Over 5 years']);

  assert.ok(await page.locator('#tab-owners').isVisible());
  await page.click('[data-tab=owners]');
  await page.locator('#panel-owners .grid-body .row', { hasText: 'root' }).waitFor();

  assert.ok(await page.locator('#tab-dupes').isVisible());
  assert.ok(await page.locator('#tab-problems').isHidden());
  await page.click('[data-tab=dupes]');
  const group = page.locator('#panel-dupes .grid-body .row').first();
  await group.waitFor();
  const g = await cells(group);
  assert.ok(g[0].includes(path.join(dir, 'copy-a', 'same.bin')) && g[0].includes(path.join(dir, 'copy-b', 'same.bin')));
  assert.deepEqual(g.slice(1), [size(2 * MiB), '2', size(2 * MiB)]);
  assert.match(await page.textContent('#panel-dupes .hint'), /^2 files have at least one identical copy, using 2\.0 MB of extra space\. Right-click a file to show it in the file manager\./);

  await page.click('[data-tab=cleanup]');
  const card = page.locator('#panel-cleanup .sugg', { hasText: 'Trash' });
  await card.waitFor();
  assert.match(await page.textContent('#panel-cleanup .cleanup-total'), / in 1 place\.$/);
  assert.match(await card.locator('p.muted').textContent(), / 1 file\.$/);
  await card.locator('summary').click();
  assert.equal(await card.locator('.paths li').first().textContent(), path.join(dir, '.local', 'share', 'Trash'));

  await page.click('[data-tab=whatif]');
  await page.locator('#whatif-list input').first().waitFor();
  const ticked = await page.locator('#whatif-list input:checked').evaluateAll(bs => bs.map(b => b.value));
  assert.deepEqual(ticked.sort(), ['Archives', 'Disk images (ISO, VHD)'], 'the default ticks that this scan has');
  assert.equal(await page.textContent('#whatif-result .wi-big'), size(12.5 * MiB));
  await page.selectOption('#whatif-age', { label: 'a year or more' });
  assert.equal(await page.textContent('#whatif-result .wi-big'), size(1.5 * MiB));
  await page.locator('#whatif-list input:checked').evaluateAll(bs => bs.forEach(b => b.click()));
  assert.equal(await page.textContent('#whatif-result .muted'), 'Pick at least one file type.');
  assert.equal(await page.textContent('#whatif-result .wi-big'), '0 B');
  assert.deepEqual(page.problems, []);
});

test('exports are downloaded by the browser, named and toasted, and nothing is written beside the program', async () => {
  const page = await openPage(server);
  await scanWithAll(page);
  for (const [label, ext, marker] of [['All folders (CSV)', '.csv', 'Path,'], ['Report (web page)', '.html', '<html'],
    ['Duplicates (CSV)', '.csv', 'Group'], ['Scan file', '.json.zst', '\x28\xb5\x2f\xfd']]) {
    await page.click('#export');
    await page.locator('#export-menu').waitFor();
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click(`#export-menu button:has-text("${label}")`)]);
    const text = await toastText(page);
    assert.match(text, /^Downloading /);
    const name = dl.suggestedFilename();
    assert.equal(text, `Downloading ${name}`);
    assert.ok(name.endsWith(ext), name);
    assert.equal(await dl.failure(), null);
    const body = fs.readFileSync(await dl.path(), 'latin1');  // the scan file is packed
    assert.ok(body.includes(marker), `${name} holds ${marker}`);
    await page.locator('#toast').evaluate(t => { t.hidden = true; });
  }
  assert.deepEqual(fs.readdirSync(server.downloads), [], 'the server writes nothing in its own download folder');
  assert.deepEqual(page.problems, []);
});

test('a remembered earlier scan can be compared with', async () => {
  const own = await serve();
  const cdir = path.join(tempDir('tree'), 'compare');
  makeTree(cdir, { grow: { 'base.bin': 2 * MiB }, same: { 's.bin': 2 * MiB } });
  const page = await openPage(own);
  assert.ok(await page.isChecked('#opt-remember'));
  await scanFromBox(page, cdir);
  assert.ok(await page.locator('select.compare').isHidden(), 'nothing to compare with yet');
  fs.writeFileSync(path.join(cdir, 'grow', 'more.bin'), Buffer.alloc(3 * MiB, 1));
  fs.mkdirSync(path.join(cdir, 'fresh'));
  fs.writeFileSync(path.join(cdir, 'fresh', 'f.bin'), Buffer.alloc(MiB, 2));
  await page.waitForTimeout(1100); // saved scans are named by the second
  await page.click('#scan');
  await page.locator('#scan-view').waitFor({ state: 'hidden', timeout: 60000 });
  const box = page.locator('select.compare');
  await box.locator('option').nth(1).waitFor({ state: 'attached' });
  await box.waitFor();
  await box.selectOption({ index: 1 });
  await page.locator('#panel-folders .hcell', { hasText: 'Change' }).waitFor();
  const since = page.locator('#figures .figure', { hasText: 'since' });
  assert.equal(await since.locator('b').textContent(), '+' + size(4 * MiB));
  const change = name => page.locator('#panel-folders .grid-body .row', { has: page.locator('.txt', { hasText: new RegExp(`^${name}$`) }) }).locator('.cell').nth(2).textContent();
  assert.equal(await change('grow'), '+' + size(3 * MiB));
  assert.equal(await change('same'), '');
  assert.equal(await change('fresh'), 'new');
  await box.selectOption({ index: 0 });
  await page.locator('#panel-folders .hcell', { hasText: 'Change' }).waitFor({ state: 'detached' });
  assert.deepEqual(page.problems, []);
});

test('the Not read tab lists the folders the account could not open', async () => {
  const base = tempDir('tree');
  fs.chmodSync(base, 0o755);
  const ldir = path.join(base, 'locked-tree');
  makeTree(ldir, { open: { 'a.txt': 'a' }, locked: { 'secret.txt': 'b' } });
  fs.chmodSync(path.join(ldir, 'locked'), 0o000);
  const nobody = await serve([], 65534);
  const page = await openPage(nobody);
  await scanFromBox(page, ldir);
  const note = page.locator('.note.warn', { hasText: 'could not be read' });
  assert.equal(await note.textContent(), '1 folder could not be read · run as root to include them');
  assert.ok(await page.locator('#admin').isVisible(), 'not elevated: the administrator button shows');
  await page.click('[data-tab=problems]');
  assert.equal(await page.textContent('#panel-problems .hint'),
    '1 folder could not be read with your account. Use "Run as root" (top right) to include them.');
  const rows = page.locator('#panel-problems .grid-body .row');
  assert.equal(await rows.count(), 1);
  assert.deepEqual(await cells(rows.first()), [path.join(ldir, 'locked'), 'access denied']);
  await rows.first().click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  assert.deepEqual(page.problems, []);
});
