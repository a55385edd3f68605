// The treemap: drawn boxes, zoom in by a click, Up, the hover tooltip and the right-click menu.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox } from './lib.mjs';

let server, dir;
before(async () => {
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
  const first = await page.locator('#map-area > .tm-box').evaluateAll(bs => bs.map(b => b.tmNode.Name));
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
  assert.equal(await page.textContent('#map-path'), path.join(dir, 'alpha'));
  assert.ok(await page.locator('#map-up').isEnabled());
  const kids = await page.locator('#map-area > .tm-box').evaluateAll(bs => bs.map(b => b.tmNode.Name));
  assert.ok(kids.includes('inner') && kids.includes('Files in this folder'));
  await page.click('#map-up');
  await page.waitForFunction(d => document.getElementById('map-path').textContent === d, dir);
  assert.ok(await page.locator('#map-up').isDisabled());

  // A folder selected in the tree is what the map shows next.
  await page.click('[data-tab=folders]');
  await page.locator('#panel-folders .grid-body .row', { has: page.locator('.txt', { hasText: /^beta$/ }) }).click();
  await page.click('[data-tab=map]');
  await page.waitForFunction(d => document.getElementById('map-path').textContent === d, path.join(dir, 'beta'));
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
