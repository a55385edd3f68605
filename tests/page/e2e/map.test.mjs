// The treemap: drawn boxes, zoom in by a click, Up, the hover tooltip and the right-click menu.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox, mapTiled } from './lib.mjs';

const HOSTILE = '<img src=x onerror=alert(1)>';
let server, dir, hostileDir;
before(async () => {
  hostileDir = path.join(tempDir('tree'), 'hostile');
  makeTree(hostileDir, { [HOSTILE]: { 'big.bin': 900000 }, small: { 's.bin': 1000 } });
  dir = path.join(tempDir('tree'), 'map');
  makeTree(dir, {
    'own.bin': 300000,
    alpha: { 'a1.bin': 900000, inner: { 'i.bin': 400000 }, inner2: { 'j.bin': 300000 } },
    beta: { 'b.bin': 600000, more: { 'm.bin': 200000 } },
    gamma: { 'g.bin': 350000 },
    tiny: { 't.bin': 10 },
  });
  server = await serve();
});

test('the map zooms into a folder box, goes Up, shows a tooltip and opens the menu', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-box').first().waitFor();
  assert.equal(await page.textContent('#map-path'), dir);
  assert.ok(await page.locator('#map-up').isDisabled(), 'Up is off at the scanned folder');
  const first = await page.locator('#map-area > .tm-box').evaluateAll(bs => bs.map(b => b.getAttribute('aria-label').replace(/, [^,]*$/, '')));
  assert.deepEqual(first, ['alpha', 'beta', 'gamma', 'Files in this folder', 'tiny'].filter(n => first.includes(n)));
  assert.ok(first.includes('alpha') && first.includes('Files in this folder'));
  assert.equal(await page.locator('#map-area .tm-files').count() > 0, true);

  // Hover: the innermost box is outlined and the tooltip names it.
  const alpha = page.locator('#map-area > .tm-box').filter({ has: page.locator(':scope > .tm-label b', { hasText: /^alpha$/ }) });
  const box = await alpha.boundingBox();
  await page.mouse.move(box.x + 6, box.y + 6);
  await page.locator('#tip').waitFor();
  assert.match(await page.textContent('#tip'), /^alpha.*% of this view · 3 files/);
  assert.equal(await alpha.evaluate(b => b.classList.contains('hot')), true);
  await page.mouse.move(2, 2);
  assert.ok(await page.locator('#tip').isHidden());

  // Right-click offers the folder.
  await page.mouse.click(box.x + 6, box.y + 6, { button: 'right' });
  await page.locator('#ctx').waitFor();
  await page.keyboard.press('Escape');

  // A click on the label strip zooms into that folder; Up comes back.
  await page.mouse.click(box.x + 6, box.y + 6);
  await page.waitForFunction(d => document.getElementById('map-path').textContent !== d, dir);
  assert.equal(await page.getAttribute('#map-path', 'title'), path.join(dir, 'alpha'));
  assert.equal(await page.textContent('#map-path .here'), 'alpha');
  assert.ok(await page.locator('#map-up').isEnabled());
  const kids = await page.locator('#map-area > .tm-box').evaluateAll(bs => bs.map(b => b.getAttribute('aria-label').replace(/, [^,]*$/, '')));
  assert.ok(kids.includes('inner') && kids.includes('Files in this folder'));
  await page.click('#map-up');
  await page.waitForFunction(d => document.getElementById('map-path').textContent === d, dir);
  assert.ok(await page.locator('#map-up').isDisabled());

  // A folder selected in the tree is what the map shows next.
  await page.click('[data-tab=folders]');
  await page.locator('#panel-folders .grid-body .row', { has: page.locator('.txt', { hasText: /^beta$/ }) }).click();
  await page.click('[data-tab=map]');
  await page.waitForFunction(d => document.getElementById('map-path').title === d, path.join(dir, 'beta'));
  assert.deepEqual(page.problems, []);
});

test('the map is drawn again at the new size when the window changes', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=map]');
  await page.locator('#map-area .tm-box').first().waitFor();
  const wide = await page.locator('#map-area').evaluate(m => Math.max(...Array.from(m.children, b => b.offsetLeft + b.offsetWidth)));
  await page.setViewportSize({ width: 900, height: 560 });
  await page.waitForFunction(w => {
    const m = document.getElementById('map-area');
    const right = Math.max(...Array.from(m.children, b => b.offsetLeft + b.offsetWidth));
    return right < w - 100 && right <= m.clientWidth;
  }, wide);
  assert.deepEqual(page.problems, []);
});

test('the tooltip stays hidden while the right-click menu is open', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=map]');
  const boxes = page.locator('#map-area > .tm-box');
  await boxes.first().waitFor();
  const a = await boxes.nth(0).boundingBox(), b = await boxes.nth(1).boundingBox();
  await page.mouse.move(a.x + 8, a.y + 8);
  await page.locator('#tip').waitFor();
  await page.mouse.click(a.x + 8, a.y + 8, { button: 'right' });
  await page.locator('#ctx').waitFor();
  assert.ok(await page.locator('#tip').isHidden(), 'hidden when the menu opens');
  await page.mouse.move(b.x + 8, b.y + 8);
  await page.mouse.move(b.x + 12, b.y + 12);
  assert.ok(await page.locator('#tip').isHidden(), 'still hidden over another box');
  await page.keyboard.press('Escape');
  assert.deepEqual(page.problems, []);
});

// A label is the name and the whole size on one line, the size alone, or nothing.
for (const viewport of [{ width: 1280, height: 820 }, { width: 900, height: 560 }]) {
  test(`map labels never cut a size, at ${viewport.width} x ${viewport.height}`, async () => {
    const page = await openPage(server, { viewport });
    await scanFromBox(page, dir);
    await page.click('[data-tab=map]');
    await page.locator('#map-area .tm-label').first().waitFor();
    // File tiles take the place of a files box's label once their folder's files arrive.
    await mapTiled(page);
    const labels = await page.locator('#map-area .tm-label').evaluateAll(ls => ls.map(l => {
      const span = l.querySelector('span'), box = l.parentElement.getBoundingClientRect();
      const r = span.getBoundingClientRect();
      return { size: span.textContent, whole: r.right <= box.right + 0.5 && span.scrollWidth <= span.clientWidth + 0.5,
        oneLine: l.getBoundingClientRect().height <= 20, parts: l.children.length };
    }));
    assert.ok(labels.length >= 4);
    for (const l of labels) {
      assert.match(l.size, /^\d+(\.\d)? (B|KB|MB|GB)$/);
      assert.ok(l.whole && l.oneLine, JSON.stringify(l));
      assert.ok(l.parts === 1 || l.parts === 2);
    }
    assert.deepEqual(page.problems, []);
  });
}

test('a hostile name with most of the bytes gets its label as plain text', async () => {
  const page = await openPage(server);
  await scanFromBox(page, hostileDir);
  await page.click('[data-tab=map]');
  const label = page.locator('#map-area > .tm-box .tm-label').first();
  await label.waitFor();
  assert.equal(await label.locator('b').textContent(), HOSTILE);
  assert.equal(await label.locator('b').evaluate(b => b.childElementCount), 0);
  assert.equal(await label.evaluate(l => l.querySelectorAll('*').length), 2, 'only the name and the size');
  assert.equal(await page.locator('#map-area img').count(), 0);
  assert.deepEqual(page.problems, []);
});

test('the breadcrumb zooms out to a folder above, and the keyboard walks the boxes', async () => {
  const page = await openPage(server);
  await scanFromBox(page, dir);
  await page.click('[data-tab=map]');
  const boxes = page.locator('#map-area > .tm-box');
  await boxes.first().waitFor();
  // Tab reaches the first box; arrows move; Enter zooms into a folder.
  await page.locator('#map-area .tm-box[tabindex="0"]').focus();
  const label = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
  assert.match(await label(), /^alpha, /);
  await page.keyboard.press('ArrowRight');
  const second = await label();
  assert.doesNotMatch(second, /^alpha, /);
  // A redraw (here after a resize) replaces the boxes and keeps the keyboard's place.
  const resized = async size => {
    await page.evaluate(() => { document.activeElement.dataset.drawn = 'before'; });
    await page.setViewportSize(size);
    await page.waitForFunction(() => document.activeElement.classList.contains('tm-box') && !document.activeElement.dataset.drawn);
    assert.equal(await label(), second);
  };
  const vp = page.viewportSize();
  await resized({ width: vp.width - 40, height: vp.height });
  await resized(vp);
  await page.keyboard.press('Home');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#map-path .here').textContent === 'alpha');
  const inner = page.locator('#map-area > .tm-box[aria-label^="inner, "]');
  const ib = await inner.boundingBox();
  await page.mouse.click(ib.x + 6, ib.y + 6); // the label strip, above the box's own files
  await page.waitForFunction(() => document.querySelector('#map-path .here').textContent === 'inner');
  assert.deepEqual(await page.locator('#map-path button').allTextContents(), [dir, 'alpha']);
  await page.click('#map-path button:has-text("alpha")');
  await page.waitForFunction(() => document.querySelector('#map-path .here').textContent === 'alpha');
  await page.click(`#map-path button >> nth=0`);
  await page.waitForFunction(d => document.querySelector('#map-path .here').textContent === d, dir);
  assert.ok(await page.locator('#map-up').isDisabled());
  assert.deepEqual(page.problems, []);
});
