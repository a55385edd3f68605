// Colour schemes, the smallest window, the About dialog and the files the page is made of.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, size } from './lib.mjs';

let server, dir, many;
before(async () => {
  dir = path.join(tempDir('tree'), 'look');
  makeTree(dir, { a: { 'x.bin': 5000 }, b: { 'y.bin': 3000 }, 'z.txt': 100 });
  many = path.join(tempDir('tree'), 'many');
  const folders = {};
  for (let i = 0; i < 30; i++) folders[`folder ${i}`] = { 'f.bin': 1000 + i };
  makeTree(many, folders);
  server = await serve();
});

for (const [scheme, bg, logo] of [['light', 'rgb(248, 250, 252)', 'logo-light.svg'], ['dark', 'rgb(11, 18, 32)', 'logo-dark.svg']]) {
  test(`the ${scheme} colour scheme follows the system`, async () => {
    const page = await openPage(server, { colorScheme: scheme });
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), bg);
    await page.waitForFunction(() => document.querySelector('.logo').complete);
    assert.ok((await page.evaluate(() => document.querySelector('.logo').currentSrc)).endsWith('/' + logo));
    assert.ok(await page.evaluate(() => document.querySelector('.logo').naturalWidth > 0));
    await scanFromBox(page, dir);
    await page.click('[data-tab=map]');
    await page.locator('#map-area .tm-box').first().waitFor();
    // Checkboxes and drop-downs take the scheme's colours, not the native light ones.
    const controls = await page.evaluate(() => ({
      box: getComputedStyle(document.getElementById('opt-owners')).backgroundColor,
      select: getComputedStyle(document.getElementById('mode')).backgroundColor,
      surface: getComputedStyle(document.querySelector('.toolbar')).backgroundColor,
      scheme: getComputedStyle(document.documentElement).colorScheme,
    }));
    assert.equal(controls.scheme, scheme);
    assert.equal(controls.box, scheme === 'dark' ? 'rgb(17, 26, 44)' : 'rgb(255, 255, 255)');
    assert.equal(controls.select, controls.box);
    assert.deepEqual(page.problems, []);
  });
}

// The empty part of a share bar on the selected row: drawn over the row's colour, never lighter
// than the row (a light block in the light scheme before).
for (const scheme of ['light', 'dark']) {
  test(`a selected row's share bar shows no lighter block (${scheme})`, async () => {
    const page = await openPage(server, { colorScheme: scheme });
    await scanFromBox(page, dir);
    const row = page.locator('#panel-folders .grid-body .row').nth(1);
    await row.click();
    await page.mouse.move(0, 0);
    // Found and read in one step: the tree may draw its rows again meanwhile.
    await page.locator('#panel-folders .grid-body .row.sel').waitFor();
    const c = await page.evaluate(() => {
      const r = document.querySelector('#panel-folders .grid-body .row.sel');
      return r && {
        row: getComputedStyle(r).backgroundColor,
        track: getComputedStyle(r.querySelector('.pbar')).backgroundColor,
      };
    });
    assert.ok(c, 'a row is selected');
    const rgba = t => { const v = t.match(/[\d.]+/g).map(Number); return v.length === 3 ? [...v, 1] : v; };
    const [r, g, b] = rgba(c.row), [tr, tg, tb, ta] = rgba(c.track);
    const over = [tr * ta + r * (1 - ta), tg * ta + g * (1 - ta), tb * ta + b * (1 - ta)];
    const light = ([x, y, z]) => 0.2126 * x + 0.7152 * y + 0.0722 * z;
    if (scheme === 'light') assert.ok(light(over) <= light([r, g, b]), `${c.track} over ${c.row}`);
    else assert.ok(Math.abs(light(over) - light([r, g, b])) < 12, `${c.track} over ${c.row}`);
    assert.deepEqual(page.problems, []);
  });
}

test('a short window keeps a dozen tree rows in view and the map inside its panel', async () => {
  const page = await openPage(server, { viewport: { width: 900, height: 560 } });
  await scanFromBox(page, many);
  await page.locator('#panel-folders .grid-body .row').nth(20).waitFor();
  const shown = await page.evaluate(() => {
    const area = document.getElementById('panels').getBoundingClientRect();
    return Array.from(document.querySelectorAll('#panel-folders .grid-body .row')).filter(r => {
      const b = r.getBoundingClientRect();
      return b.top >= area.top && b.bottom <= area.bottom;
    }).length;
  });
  assert.ok(shown >= 12, `${shown} rows in view`);
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-box').first().waitFor();
  const map = await page.evaluate(() => {
    const m = document.getElementById('map-area').getBoundingClientRect();
    const p = document.getElementById('panels');
    return { bottom: m.bottom, panel: p.getBoundingClientRect().bottom, scroll: p.scrollHeight - p.clientHeight };
  });
  assert.ok(map.bottom <= map.panel && map.scroll <= 0, JSON.stringify(map));
  assert.deepEqual(page.problems, []);
});

test('the Linux build speaks of Linux, with one and many counted right', async () => {
  const page = await openPage(server);
  const texts = await page.evaluate(() => [
    ...Array.from(document.querySelectorAll('.options label'), l => l.title),
    document.getElementById('about').textContent,
    document.getElementById('start-view').textContent,
    document.getElementById('admin').title,
  ].join(' '));
  assert.doesNotMatch(texts, /Windows|OneDrive|this PC|junction|administrator|file table/);
  assert.equal(await page.textContent('#admin'), 'Run as root');
  // In a browser no folder dialog can open, and the file manager opens where the program runs.
  assert.ok(await page.locator('#browse').isHidden());
  assert.equal(await page.getAttribute('#ctx-show', 'title'), 'Opens the file manager on the computer that runs Ferncove Disk Space Analyzer');
  const linked = path.join(tempDir('tree'), 'linked');
  makeTree(linked, { 'one.bin': 4000 });
  fs.linkSync(path.join(linked, 'one.bin'), path.join(linked, 'two.bin'));
  fs.symlinkSync('/tmp', path.join(linked, 'elsewhere'));
  await scanFromBox(page, linked);
  const notes = await page.locator('#notes .note').allTextContents();
  assert.ok(notes.includes(`1 hard link counted once (${size(4000)})`), notes.join(' | '));
  assert.ok(notes.includes('1 symbolic link not followed'), notes.join(' | '));
  assert.deepEqual(page.problems, []);
});

test('the layout holds at the smallest window, 900 x 560', async () => {
  const page = await openPage(server, { viewport: { width: 900, height: 560 } });
  await scanFromBox(page, dir);
  for (const tab of ['folders', 'map', 'files', 'types', 'age', 'cleanup', 'whatif']) {
    await page.click(`[data-tab=${tab}]`);
    const fits = await page.evaluate(() => {
      const de = document.documentElement;
      const inside = sel => {
        const r = document.querySelector(sel).getBoundingClientRect();
        return r.width > 0 && r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight;
      };
      return {
        page: de.scrollWidth <= innerWidth && de.scrollHeight <= innerHeight,
        controls: ['#scan', '#export', '#about-btn', '.footer', '#tab-whatif'].every(inside),
      };
    });
    assert.deepEqual(fits, { page: true, controls: true }, tab);
  }
  await page.click('[data-tab=folders]');
  const nameWidth = await page.locator('#panel-folders .hcell').first().evaluate(th => th.offsetWidth);
  assert.ok(nameWidth >= 250, `name column ${nameWidth}px`);
  assert.deepEqual(page.problems, []);
});

test('About opens as a dialog with the version and closes with Escape', async () => {
  const page = await openPage(server);
  await page.click('#about-btn');
  assert.ok(await page.locator('#about').isVisible());
  assert.equal(await page.textContent('#about-title'), 'Ferncove Disk Space Analyzer 1.1.0');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'about-close');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#about').isHidden());
  await page.click('#about-btn');
  await page.click('#about-close');
  assert.ok(await page.locator('#about').isHidden());
  assert.deepEqual(page.problems, []);
});

test('forgetting saved scans asks first and says so', async () => {
  let asked = null;
  const page = await openPage(server, { onDialog: d => { asked = d.message(); d.accept(); } });
  await page.click('#about-btn');
  await page.click('#forget');
  assert.equal(asked, 'Delete all scan summaries Ferncove Disk Space Analyzer has saved on this computer?');
  await page.locator('#toast', { hasText: 'Saved scans forgotten' }).waitFor();
  assert.deepEqual(page.problems, []);
});
