// The squarified layout: areas, order, containment and the edge cases of the treemap.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { squarify, mixColour } from '../../../frontend/dist/treemap.js';

const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps * Math.max(1, Math.abs(b));

function check(values, rect) {
  const items = values.map((value, i) => ({ value, i }));
  const out = squarify(items, rect);
  const positive = items.filter(it => it.value > 0);
  assert.deepEqual(out.map(p => p.item.i), positive.map(it => it.i), 'order kept, zeros left out');
  const total = positive.reduce((a, it) => a + it.value, 0);
  let area = 0;
  for (const p of out) {
    assert.ok(near(p.w * p.h, p.item.value * rect.w * rect.h / total), `area of ${p.item.i}`);
    assert.ok(p.x >= rect.x - 1e-9 && p.y >= rect.y - 1e-9, 'inside (top left)');
    assert.ok(p.x + p.w <= rect.x + rect.w + 1e-6 && p.y + p.h <= rect.y + rect.h + 1e-6, 'inside (bottom right)');
    area += p.w * p.h;
  }
  assert.ok(near(area, rect.w * rect.h), 'fills the rectangle');
  for (let i = 0; i < out.length; i++) {
    for (let j = i + 1; j < out.length; j++) {
      const a = out[i], b = out[j];
      const ox = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
      const oy = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
      assert.ok(ox <= 1e-6 || oy <= 1e-6, `boxes ${i} and ${j} overlap`);
    }
  }
  return out;
}

test('squarify places every positive item, in order, with proportional areas', () => {
  const cases = [
    [[6, 6, 4, 3, 2, 2, 1], { x: 0, y: 0, w: 6, h: 4 }],
    [[1], { x: 10, y: 20, w: 300, h: 100 }],
    [[5, 0, 3, 0, 2], { x: 0, y: 0, w: 100, h: 100 }],
    [[100, 1, 1, 1, 1, 1], { x: 2, y: 18, w: 800, h: 400 }],
    [Array.from({ length: 60 }, (_, i) => 60 - i), { x: 0, y: 0, w: 1244, h: 520 }],
    [[3, 3, 3], { x: 0, y: 0, w: 30, h: 300 }],
  ];
  for (const [values, rect] of cases) check(values, rect);
});

test('squarify follows the published example (6,6,4,3,2,2,1 in 6 x 4)', () => {
  const out = check([6, 6, 4, 3, 2, 2, 1], { x: 0, y: 0, w: 6, h: 4 });
  // The first strip is a column of the two 6s at the left edge, 3 wide.
  assert.ok(near(out[0].x, 0) && near(out[0].w, 3) && near(out[0].h, 2));
  assert.ok(near(out[1].x, 0) && near(out[1].y, 2) && near(out[1].w, 3));
  // Then a row of 4 and 3 along the top of the remaining 3 x 4 rectangle... or columns,
  // depending on its shape: the remaining rectangle is 3 wide and 4 high, so a row.
  assert.ok(near(out[2].y, 0) && near(out[2].x, 3));
  assert.ok(near(out[3].y, 0) && near(out[3].x, 3 + out[2].w));
});

// A layout can be valid (areas, order, containment) and still far from square; the worst aspect
// ratio is what the squarified layout keeps low. Each case gives the worst it reaches.
test('squarify keeps the boxes as square as the strips allow', () => {
  const cases = [
    [[50, 30, 10, 5, 3, 1, 1], { x: 0, y: 0, w: 1000, h: 500 }, 5 / 3],
    [Array.from({ length: 12 }, () => 1), { x: 0, y: 0, w: 400, h: 300 }, 1],
  ];
  for (const [values, rect, expected] of cases) {
    const out = check(values, rect);
    const worstRatio = Math.max(...out.map(p => Math.max(p.w / p.h, p.h / p.w)));
    assert.ok(near(worstRatio, expected, 1e-3), `${values}: worst ratio ${worstRatio}, expected ${expected}`);
  }
});

test('squarify gives nothing for an empty total or an empty rectangle', () => {
  assert.deepEqual(squarify([], { x: 0, y: 0, w: 10, h: 10 }), []);
  assert.deepEqual(squarify([{ value: 0 }, { value: -3 }], { x: 0, y: 0, w: 10, h: 10 }), []);
  assert.deepEqual(squarify([{ value: 5 }], { x: 0, y: 0, w: 0, h: 10 }), []);
  assert.deepEqual(squarify([{ value: 5 }], { x: 0, y: 0, w: 10, h: 0 }), []);
});

test('squarify keeps boxes close to square', () => {
  const out = check(Array.from({ length: 30 }, () => 1), { x: 0, y: 0, w: 600, h: 500 });
  for (const p of out) assert.ok(Math.max(p.w / p.h, p.h / p.w) < 3, 'aspect ratio');
});

test('mixColour mixes a colour with the mix colour', () => {
  assert.equal(mixColour('#1a56db', [255, 255, 255], 1), 'rgb(26, 86, 219)');
  assert.equal(mixColour('#1a56db', [255, 255, 255], 0), 'rgb(255, 255, 255)');
  assert.equal(mixColour('#000000', [255, 255, 255], 0.62), 'rgb(97, 97, 97)');
});
