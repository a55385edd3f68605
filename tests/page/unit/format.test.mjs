// The page's formatting and sorting functions, from tables of cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  size, num, pct, date, signed, seconds, dirOf, baseOf, plural, shown, sortNested, mergeNested,
} from '../../../frontend/dist/app.js';

const table = (name, fn, cases) => {
  test(name, () => {
    for (const [input, want] of cases) {
      assert.equal(fn(...[].concat(input)), want, `${name}(${JSON.stringify(input)})`);
    }
  });
};

table('size', size, [
  [0, '0 B'], [1, '1 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'],
  [102349, '100.0 KB'], [102400, '100 KB'], [102912, '101 KB'], [1048575, '1024 KB'],
  [1048576, '1.0 MB'], [10485760, '10.0 MB'], [157286400, '150 MB'],
  [1073741824, '1.0 GB'], [1610612736, '1.5 GB'], [2 ** 40, '1.0 TB'], [2 ** 50, '1.0 PB'],
  [2 ** 60, '1.0 EB'], [2 ** 62, '4.0 EB'],
]);

table('num', num, [
  [0, '0'], [7, '7'], [999, '999'], [1000, '1,000'], [12345, '12,345'], [123456, '123,456'],
  [1234567, '1,234,567'], [-1234, '-1,234'], [9007199254740991, '9,007,199,254,740,991'],
]);

table('pct', pct, [
  [[1, 4], 25], [[0, 10], 0], [[5, 0], 0], [[5, -1], 0], [[3, 2], 150], [[1, 8], 12.5],
]);

const local = (y, m, d) => new Date(y, m - 1, d, 12, 0, 0).getTime() / 1000;
table('date', date, [
  [0, ''], [undefined, ''], [null, ''],
  [local(2024, 3, 5), '5 Mar 2024'], [local(1999, 12, 31), '31 Dec 1999'],
  [local(2026, 9, 17), '17 Sep 2026'], [local(2001, 1, 1), '1 Jan 2001'],
]);

table('signed', signed, [
  [0, 'no change'], [1536, '+1.5 KB'], [-1536, '\u22121.5 KB'],
  [1610612736, '+1.5 GB'], [-314572800, '\u2212300 MB'], [5, '+5 B'],
]);

table('seconds', seconds, [[0, '0.0 s'], [12345, '12.3 s'], [999, '1.0 s'], [1, '0.0 s']]);

table('dirOf', dirOf, [
  ['C:\\Users\\Ann\\a.txt', 'C:\\Users\\Ann'], ['C:\\a.txt', 'C:'], ['C:\\', 'C:'],
  ['\\a', '\\a'], ['a.txt', 'a.txt'],
  ['/home/ann/a.txt', '/home/ann'], ['/a.txt', '/a.txt'], ['/', '/'],
  ['/home/ann/back\\slash', '/home/ann'],
]);

table('baseOf', baseOf, [
  ['C:\\Users\\Ann\\a.txt', 'a.txt'], ['C:\\a.txt', 'a.txt'], ['C:\\', ''], ['a.txt', 'a.txt'],
  ['/home/ann/a.txt', 'a.txt'], ['/a.txt', 'a.txt'], ['/home/ann/back\\slash', 'back\\slash'],
]);

table('plural', n => `${plural(n, 'file', 'files')} ${plural(n, 'folder has', 'folders have')}`, [
  [0, '0 files 0 folders have'], [1, '1 file 1 folder has'], [2, '2 files 2 folders have'],
  [1000, '1,000 files 1,000 folders have'], [1.5, '1 file 1 folder has'],
]);

// Names that would reorder or hide text show their control characters as escapes.
table('shown', shown, [
  ['plain name.txt', 'plain name.txt'],
  ['live\u202etxt.exe', 'live\\u202etxt.exe'],
  ['a\u2066b\u2069c\u200fd\u061ce', 'a\\u2066b\\u2069c\\u200fd\\u061ce'],
  ['line\nbreak\ttab\u0001', 'line\\nbreak\\ttab\\x01'],
  ['c1\u009bx', 'c1\\u009bx'],
  // Bytes that are not UTF-8 come as lone surrogates; a pair (an emoji) is a character.
  ['caf\udcff\udce9', 'caf\\xff\\xe9'], ['\ud83d\udc80 skull', '\ud83d\udc80 skull'],
  [' lead', '␣lead'], ['trail  ', 'trail␣␣'], ['  ', '␣␣'], ['in side', 'in side'],
  ['', ''],
]);

test('sortNested keeps blocks together and sorts each level', () => {
  const rows = [
    { n: 'root', d: 0, v: 100 },
    { n: 'b', d: 1, v: 10 }, { n: 'b2', d: 2, v: 1 }, { n: 'b1', d: 2, v: 5 },
    { n: 'a', d: 1, v: 30 },
    { n: 'files', d: 1, v: undefined },
    { n: 'c', d: 1, v: 20 }, { n: 'c1', d: 2, v: 2 },
  ];
  const order = (key, desc) => sortNested(rows, key, desc, r => r.d).map(r => r.n).join(' ');
  assert.equal(order(r => r.v, true), 'root a c c1 b b1 b2 files');
  assert.equal(order(r => r.v, false), 'root b b2 b1 c c1 a files');
  assert.equal(order(r => (r.v === undefined ? undefined : r.n), false), 'root a b b1 b2 c c1 files');
  assert.equal(order(r => (r.v === undefined ? undefined : r.n), true), 'root c c1 b b2 b1 a files');
});

test('sortNested compares texts with numbers and without case, and is stable', () => {
  const rows = ['file10', 'File2', 'file1', 'b', 'B'].map((n, i) => ({ n, i }));
  const out = sortNested(rows, r => r.n, false, () => 0).map(r => r.n);
  assert.deepEqual(out, ['b', 'B', 'file1', 'File2', 'file10']);
  const eq = sortNested(rows, () => 1, true, () => 0).map(r => r.i);
  assert.deepEqual(eq, [0, 1, 2, 3, 4]);
});

test('sortNested sorts blocks below the first row depth of the table (extension rows)', () => {
  const rows = [
    { n: 'Video', d: 0, v: 5 }, { n: '.mp4', d: 1, v: 4 }, { n: '.avi', d: 1, v: 1 },
    { n: 'Archives', d: 0, v: 9 },
  ];
  const out = sortNested(rows, r => r.n, false, r => r.d).map(r => r.n);
  assert.deepEqual(out, ['Archives', 'Video', '.avi', '.mp4']);
});

// Rows paged in one page after another and merged in keep every sort order exactly as sorting
// all of them at once would: each column's key, both ways, with rows that have no value (the more
// row, files without a folder count), equal keys, texts with numbers, and rows nested under others.
test('mergeNested of pages equals sortNested of every row, for every sort order', () => {
  let seed = 7;
  const rand = n => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  const names = ['a', 'B', 'file10', 'File2', 'file1', 'Été', 'z', 'b'];
  const page = (p, n) => {
    const out = [];
    for (let k = 0; k < n; k++) {
      const r = { id: `${p}.${k}`, d: 1, size: rand(5) * 100, name: names[rand(names.length)],
        dirs: rand(4) === 0 ? undefined : rand(3), when: rand(6) === 0 ? null : rand(1000) };
      out.push(r);
      if (rand(5) === 0) for (let c = rand(3) + 1; c > 0; c--) out.push({ ...r, id: `${r.id}/${c}`, d: 2, size: rand(50) });
    }
    return out;
  };
  const keys = [r => r.size, r => r.name, r => r.dirs, r => r.when, () => 1];
  const depth = r => r.d;
  for (const key of keys) {
    for (const desc of [false, true]) {
      const pages = [page(0, 12), page(1, 12), [], page(3, 5), page(4, 30)];
      let shown = [];
      const all = [];
      for (const p of pages) {
        shown = mergeNested(shown, sortNested(p, key, desc, depth), key, desc, depth);
        all.push(...p);
        assert.deepEqual(shown.map(r => r.id), sortNested(all, key, desc, depth).map(r => r.id),
          `${key} ${desc ? 'descending' : 'ascending'} after ${all.length} rows`);
      }
    }
  }
});
