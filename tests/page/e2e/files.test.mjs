// Files as rows, tiles and search results: the files row opened and paged, Largest files paged
// through every file, file tiles in the map with their tooltip, click and menu, colour by file
// type with its legend, the search box refined while typing, and a folder name that is not UTF-8.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, size, treeRows, waitTreeRows, menuTarget, pageReady, mapTiled, waitRowCount, tableTexts, bytesOf } from './lib.mjs';

const MANY = 1005;
let server, dir, tiles;

before(async () => {
  dir = path.join(tempDir('tree'), 'files');
  const many = {};
  for (let i = 0; i < MANY; i++) many[`f${String(i).padStart(4, '0')}.dat`] = 100 + i;
  makeTree(dir, {
    many,
    docs: { 'report-2024.pdf': 40000, 'Report-2025.PDF': 30000, 'notes.txt': 2000, old: { 'report.doc': 9000 } },
    'top.bin': 500,
  });
  tiles = path.join(tempDir('tree'), 'tiles');
  const crumbs = {};
  for (let i = 0; i < 40; i++) crumbs[`c${i}.txt`] = 50;
  makeTree(tiles, {
    'movie.mp4': 3000000, 'paper.pdf': 1200000, 'pack.zip': 800000, ...crumbs,
    sub: { 'song.mp3': 600000 },
  });
  server = await serve();
});

const exact = name => new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const rowNamed = (page, name) => page.locator('#panel-folders .grid-body .row')
  .filter({ has: page.locator('.txt', { hasText: exact(name) }) }).first();
// The tree's rows under the files row of `many`, in order.
const fileRows = async page => (await treeRows(page)).filter(r => r.level === 4);

test('the files row opens into the folder\'s files, largest first, 1,000 at a time', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await rowNamed(page, 'many').locator('.disc').click();
  await waitTreeRows(page, 3, 1);
  const filesRow = rowNamed(page, 'Files in this folder');
  assert.equal(await filesRow.getAttribute('aria-expanded'), 'false');
  await filesRow.locator('.disc').click();
  await waitTreeRows(page, 4, 1001);
  let rows = await fileRows(page);
  assert.equal(rows.length, 1001);
  assert.deepEqual(rows.slice(0, 3).map(r => r.name), ['f1004.dat', 'f1003.dat', 'f1002.dat']);
  assert.ok(rows.slice(0, 1000).every(r => r.kind === 'file'));
  assert.equal(rows[1000].name, '5 smaller files');

  // A file row: the folder row's columns, Files and Folders empty.
  const first = rowNamed(page, 'f1004.dat');
  const cells = await first.locator('.cell').allTextContents();
  assert.deepEqual(cells.slice(1), [size(1104), (1104 * 100 / filesTotal()).toFixed(1) + '%', '', '', cells[5]]);
  assert.match(cells[5], /\d/, 'the last change shows');

  // The more row brings the rest in its place.
  await page.evaluate(() => {
    const box = document.getElementById('panels');
    box.scrollTop = box.scrollHeight;
  });
  await rowNamed(page, '5 smaller files').click();
  await waitTreeRows(page, 4, 1005);
  rows = await fileRows(page);
  assert.deepEqual(rows.slice(-2).map(r => r.name), ['f0001.dat', 'f0000.dat']);
  assert.ok(rows.every(r => r.kind === 'file'));

  // The right-click menu of a file offers it as a file.
  await page.evaluate(() => { document.getElementById('panels').scrollTop = 0; });
  await rowNamed(page, 'f1004.dat').click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  assert.deepEqual(await menuTarget(page), { path: path.join(dir, 'many', 'f1004.dat'), isFile: true });
  await page.keyboard.press('Escape');

  // Closing the files row takes its files away.
  await rowNamed(page, 'Files in this folder').locator('.disc').click();
  assert.equal((await fileRows(page)).length, 0);
  assert.deepEqual(page.problems, []);
});

// A further name of a hard-linked file takes no space of its own: its row says where its space is
// counted and shows no size, so the files' rows add up to their files row. One of a thing is
// "1 file" and "1 folder".
test('a hard link\'s further name is marked and the rows add up; one file is "1 file"', async () => {
  const linked = path.join(tempDir('tree'), 'linked');
  makeTree(linked, { d: { 'one.bin': 600 } });
  fs.linkSync(path.join(linked, 'd', 'one.bin'), path.join(linked, 'd', 'two.bin'));
  const page = await openPage(server);
  await scanFromBox(page, linked);
  const figures = await page.locator('#figures .figure').allTextContents();
  assert.deepEqual(figures.slice(1, 3), ['1 file', '1 folder']);

  await rowNamed(page, 'd').locator('.disc').click();
  await waitTreeRows(page, 3, 1);
  const filesRow = rowNamed(page, 'Files in this folder');
  await filesRow.locator('.disc').click();
  await waitTreeRows(page, 4, 2);
  const cellsOf = async name => rowNamed(page, name).locator('.cell').allTextContents();
  const rows = await Promise.all(['one.bin', 'two.bin'].map(cellsOf));
  const marked = rows.filter(c => c[0].includes('counted elsewhere'));
  assert.equal(marked.length, 1, JSON.stringify(rows));
  assert.deepEqual(marked[0].slice(1, 3), ['', ''], 'no size and no share of its own');
  const bytes = t => t ? Number(/^(\d+) B$/.exec(t)[1]) : 0;
  assert.equal(rows.reduce((a, c) => a + bytes(c[1]), 0), bytes((await cellsOf('Files in this folder'))[1]));
  assert.deepEqual(page.problems, []);
});

// The files of `many`: 100 + i bytes for i below MANY.
function filesTotal() {
  return MANY * 100 + MANY * (MANY - 1) / 2;
}

test('Largest files pages on past the first 1,000 through every file', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=files]');
  await waitRowCount(page, '#panel-files', 1000);
  const firstPaths = await page.evaluate(() => [2, 3].map(i =>
    document.querySelector(`#panel-files .row[aria-rowindex="${i}"] .two-line`).title));
  assert.deepEqual(firstPaths, [path.join(dir, 'docs', 'report-2024.pdf'), path.join(dir, 'docs', 'Report-2025.PDF')]);
  await page.click('#files-next');
  const all = MANY + 5;
  await waitRowCount(page, '#panel-files', all);
  const texts = await tableTexts(page, '#panel-files');
  assert.equal(texts.length, all);
  const sizes = texts.map(cells => bytesOf(cells[2]));
  assert.deepEqual(sizes, sizes.slice().sort((a, b) => b - a), 'largest first across the pages');
  assert.equal(await page.locator('#files-next').count(), 0, 'no further page');
  assert.deepEqual(page.problems, []);
});

test('files big enough become map tiles: tooltip, click and menu of a file', async () => {
  const page = await openPage(server);
  await scanFromBox(page, tiles);
  await page.click('[data-tab=map]');
  const movie = page.locator('#map-area .tm-file[aria-label^="movie.mp4,"]');
  await movie.waitFor();
  const named = await page.locator('#map-area .tm-file').evaluateAll(ts => ts.map(t => t.getAttribute('aria-label').replace(/, [^,]*$/, '')));
  for (const n of ['movie.mp4', 'paper.pdf', 'pack.zip']) assert.ok(named.includes(n), `${n} has a tile`);
  assert.ok(!named.some(n => /^c\d+\.txt$/.test(n)), 'files too small for 6 × 6 px stay in the striped box');
  for (const t of await page.locator('#map-area .tm-file').all()) {
    const b = await t.boundingBox();
    assert.ok(b.width >= 5 && b.height >= 5, `a tile of ${b.width} × ${b.height}`);
  }

  const b = await movie.boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.locator('#tip').waitFor();
  assert.match(await page.textContent('#tip'), /^movie\.mp4.*% of this view · Videos/);
  assert.ok((await page.textContent('#tip')).includes(path.join(tiles, 'movie.mp4')));

  // A click picks the file: outlined, and named with its size and type in the map's bar.
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  await page.locator('#map-file').waitFor();
  assert.match(await page.textContent('#map-file'), new RegExp(`^movie\\.mp4 · ${size(3000000).replace('.', '\\.')} · Videos`));
  assert.equal(await movie.evaluate(t => t.classList.contains('sel')), true);
  assert.equal(await page.textContent('#map-path .here'), tiles, 'a file tile does not zoom');

  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2, { button: 'right' });
  await page.locator('#ctx').waitFor();
  assert.deepEqual(await menuTarget(page), { path: path.join(tiles, 'movie.mp4'), isFile: true });
  await page.keyboard.press('Escape');
  assert.deepEqual(page.problems, []);
});

test('colour by file type paints tiles by category, with a legend', async () => {
  const page = await openPage(server);
  await scanFromBox(page, tiles);
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-file').first().waitFor();
  assert.ok(await page.locator('#map-legend').isHidden(), 'no legend when colouring by folder');
  assert.equal(await page.getAttribute('#colour-by [data-by=folder]', 'aria-pressed'), 'true');
  // Found and read in one step, once there: a redraw (showing the map, or the legend showing or
  // hiding, resizes it) replaces the tiles, and a tile found before it and read after is
  // detached, with no style to read; the new tiles come when their folder's files are in.
  const fill = async label => (await page.waitForFunction(l => {
    const t = document.querySelector(`#map-area .tm-file[aria-label^="${l},"]`);
    return t ? getComputedStyle(t).backgroundColor : null;
  }, label)).jsonValue();
  const byFolder = [await fill('movie.mp4'), await fill('paper.pdf')];
  assert.equal(byFolder[0], byFolder[1], 'files of one folder share its colour');

  await page.click('#colour-by [data-by=type]');
  await page.locator('#map-legend').waitFor();
  assert.equal(await page.getAttribute('#colour-by [data-by=type]', 'aria-pressed'), 'true');
  const legend = await page.locator('#map-legend .legend-item').allTextContents();
  assert.deepEqual(legend.slice(0, 2), ['Videos', 'Documents']);
  assert.ok(legend.includes('Archives') && legend.includes('Audio'));
  const byType = [await fill('movie.mp4'), await fill('paper.pdf'), await fill('pack.zip')];
  assert.equal(new Set(byType).size, 3, 'each category its own colour');
  // The choice holds after a reload, and folder colouring comes back with its button.
  await page.reload();
  await pageReady(page);
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-file').first().waitFor();
  assert.equal(await page.getAttribute('#colour-by [data-by=type]', 'aria-pressed'), 'true');
  await page.locator('#map-legend .legend-item').first().waitFor();
  await page.click('#colour-by [data-by=folder]');
  assert.ok(await page.locator('#map-legend').isHidden());
  await mapTiled(page);
  assert.equal(await fill('movie.mp4'), byFolder[0]);
  assert.deepEqual(page.problems, []);
});

test('the search box finds files and folders, refined while typing, in the Found tab', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  assert.ok(await page.locator('#tab-found').isHidden());
  // The Found tab is busy from a change of the query until its answer shows.
  const shown = () => page.waitForFunction(() => document.getElementById('panel-found').getAttribute('aria-busy') === 'false');
  const found = () => page.evaluate(() => ({
    text: document.getElementById('find').value,
    // The rows built, in their order: the largest come first, and the tests look at those.
    names: Array.from(document.querySelectorAll('#found-list .grid-body > .row'))
      .sort((a, b) => a.getAttribute('aria-rowindex') - b.getAttribute('aria-rowindex'))
      .map(r => r.querySelector('.two-line .ell').lastChild.textContent),
  }));
  await page.click('#find');
  await page.keyboard.type('rep', { delay: 40 });
  await shown();
  assert.equal(await page.getAttribute('#tab-found', 'aria-selected'), 'true');
  let f = await found();
  assert.deepEqual(f.names, ['report-2024.pdf', 'Report-2025.PDF', 'report.doc'], 'case folded, largest first');
  assert.equal(await page.textContent('#found-head'), `3 matches · ${size(79000)}`);

  // Typing on refines; a pattern matches whole names.
  await page.keyboard.type('ort-2', { delay: 40 });
  await shown();
  assert.deepEqual((await found()).names, ['report-2024.pdf', 'Report-2025.PDF']);
  await page.fill('#find', '*.pdf');
  await shown();
  assert.deepEqual((await found()).names, ['report-2024.pdf', 'Report-2025.PDF']);
  await page.fill('#find', 'o');
  await shown();
  f = await found();
  assert.ok(f.names.includes('docs') && f.names.includes('old'), 'folders are found too');
  assert.equal(f.names[0], 'docs', 'the largest first');

  // Narrowed by type and size; the shown answer is always the last query's.
  await page.selectOption('#find-cat', 'Documents');
  await shown();
  assert.deepEqual((await found()).names, ['report-2024.pdf', 'Report-2025.PDF', 'report.doc', 'notes.txt']);
  await page.selectOption('#find-min', String(1 << 20));
  await shown();
  assert.equal(await page.textContent('#found-head'), 'Nothing found');
  await page.selectOption('#find-min', '0');
  await page.selectOption('#find-cat', '');

  // Quick typing: only the last query's answer is shown.
  await page.fill('#find', '');
  await page.click('#find');
  await page.keyboard.type('f100', { delay: 5 });
  await shown();
  assert.deepEqual((await found()).names.slice(0, 2), ['f1004.dat', 'f1003.dat']);
  assert.equal(await page.inputValue('#find'), 'f100');

  // The right-click menu of a found row; Escape in the box empties it and closes the tab.
  await page.locator('#panel-found .grid-body .row').first().click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  assert.deepEqual(await menuTarget(page), { path: path.join(dir, 'many', 'f1004.dat'), isFile: true });
  await page.keyboard.press('Escape');
  await page.click('#find');
  await page.keyboard.press('Escape');
  await page.locator('#tab-found').waitFor({ state: 'hidden' });
  assert.equal(await page.getAttribute('#tab-folders', 'aria-selected'), 'true');

  // An older query's answer that comes after a newer one's is dropped: held back here until the
  // newer one shows, then let through; the page is done with it once its body is read and the
  // microtasks after that have run.
  await page.evaluate(() => {
    const json = Response.prototype.json;
    window.jsonRead = 0;
    Response.prototype.json = async function () { const v = await json.call(this); window.jsonRead++; return v; };
  });
  let release, heldSeen;
  const held = new Promise(r => { release = r; });
  const seen = new Promise(r => { heldSeen = r; });
  await page.route('**/api/Find', async route => {
    const [q] = JSON.parse(route.request().postData() || '[]');
    if (q.Text !== 'rep') return route.continue();
    const answer = await route.fetch();
    heldSeen();
    await held;
    await route.fulfill({ response: answer });
  });
  await page.fill('#find', 'rep');
  await seen;
  await page.fill('#find', 'notes');
  await shown();
  const readBefore = await page.evaluate(() => window.jsonRead);
  release();
  await page.waitForFunction(n => window.jsonRead > n, readBefore);
  await page.evaluate(() => new Promise(r => setTimeout(r, 0)));
  f = await found();
  assert.deepEqual(f, { text: 'notes', names: ['notes.txt'] }, 'the newer query\'s answer stays');
  assert.equal(await page.textContent('#found-head'), `1 match · ${size(2000)}`);
  assert.equal(await page.inputValue('#find'), 'notes');
  await page.unroute('**/api/Find');
  assert.deepEqual(page.problems, []);
});

test('a folder named with a byte that is not UTF-8 shows it escaped and is handed back unchanged', async () => {
  const root = path.join(tempDir('tree'), 'bytes');
  fs.mkdirSync(root);
  const raw = Buffer.concat([Buffer.from(root + '/caf'), Buffer.from([0xff])]);
  fs.mkdirSync(raw);
  fs.writeFileSync(Buffer.concat([raw, Buffer.from('/f.txt')]), 'x'.repeat(300));
  const page = await openPage(server);
  await scanFromBox(page, root);
  const row = rowNamed(page, 'caf\\xff');
  await row.waitFor();
  // The call as the page sends it; the file manager itself is not asked.
  let sent;
  const asked = new Promise(r => { sent = r; });
  await page.route('**/api/OpenInExplorer', route => {
    sent(route.request().postData());
    return route.fulfill({ contentType: 'application/json', body: '{"result":null}' });
  });
  await row.click({ button: 'right' });
  await page.locator('#ctx').waitFor();
  await page.click('#ctx-show');
  assert.equal(await asked, JSON.stringify([`${root}/caf\udcff`, false]));
  assert.ok((await asked).includes('caf\\udcff'), 'the byte as its escape');
  assert.deepEqual(page.problems, []);
});
