// Colour schemes, the smallest window, the About dialog and the files the page is made of.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, openPage, makeTree, tempDir, scanFromBox } from './lib.mjs';

let server, dir;
before(async () => {
  dir = path.join(tempDir('tree'), 'look');
  makeTree(dir, { a: { 'x.bin': 5000 }, b: { 'y.bin': 3000 }, 'z.txt': 100 });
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
    assert.deepEqual(page.problems, []);
  });
}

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
        controls: ['#scan', '#browse', '#export', '#about-btn', '.footer', '#tab-whatif'].every(inside),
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
  assert.equal(asked, 'Delete all scan summaries Ferncove Disk Space Analyzer has saved on this PC?');
  await page.locator('#toast', { hasText: 'Saved scans forgotten' }).waitFor();
  assert.deepEqual(page.problems, []);
});
