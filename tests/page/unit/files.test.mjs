// The pure parts of the file views: which files get map tiles, the more row after a page of
// files, the search's query, and one colour per category.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tiledFiles, tileLabel, colourOf, CATEGORY_COLOURS, MIN_TILE } from '../../../frontend/dist/filetiles.js';
import { moreFiles } from '../../../frontend/dist/filerows.js';
import { findQuery } from '../../../frontend/dist/find.js';

test('a file gets a tile when its share of the box is at least MIN_TILE × MIN_TILE pixels', () => {
  const f = (Name, Size, extra = {}) => ({ Name, Size, Alloc: Size, ...extra });
  const files = [f('big', 1000), f('edge', 36), f('under', 35), f('link', 5000, { Link: true }),
    f('hard', 5000, { HardLink: true }), f('empty', 0)];
  // 1,000 × 1 pixels for 1,000 bytes at MIN_TILE 6: a tile needs 36 bytes.
  assert.equal(MIN_TILE, 6);
  const cases = [
    [1000, 1000, ['big', 'edge']],
    [1000, 500, ['big']],
    [0, 1000, []],
    [1000, 0, []],
  ];
  for (const [own, area, want] of cases) {
    assert.deepEqual(tiledFiles(files, 'Size', own, area).map(x => x.Name), want, `${own} bytes in ${area} px`);
  }
  assert.deepEqual(tiledFiles([f('a', 10, { Alloc: 4096 })], 'Alloc', 4096, 36).map(x => x.Name), ['a'], 'by size on disk');
});

test('the more row after a full page knows the files and bytes left', () => {
  const filesRec = { Kind: 'files', Path: '/d', Size: 10000, Alloc: 12000, Files: 2500 };
  const page = [{ Size: 3000, Alloc: 4000 }, { Size: 2000, Alloc: 2000, Link: true }, { Size: 1000, Alloc: 1000 }];
  const more = moreFiles(7, 1000, filesRec, page, { Size: 0, Alloc: 0 });
  assert.deepEqual([more.Kind, more.FilesOf, more.Offset, more.Name, more.Files, more.Size, more.Alloc],
    ['more', 7, 1000, '1,500 smaller files', 1500, 6000, 7000]);
  const next = moreFiles(7, 2000, filesRec, page, more.Shown);
  assert.deepEqual([next.Offset, next.Name, next.Size, next.Alloc], [2000, '500 smaller files', 2000, 2000]);
  const one = moreFiles(7, 2000, { ...filesRec, Files: 2001 }, page, more.Shown);
  assert.equal(one.Name, '1 smaller file');
  // Links make the page longer than the count: never a negative size or count.
  const last = moreFiles(7, 3000, filesRec, page, next.Shown);
  assert.deepEqual([last.Name, last.Files, last.Size, last.Alloc], ['More files', 0, 0, 0]);
});

test('the search query carries only the narrowing asked for', () => {
  const now = Date.UTC(2026, 0, 31);
  const cases = [
    [['iso', '', 0, 0], { Text: 'iso' }],
    [['*.iso', 'Disk images (ISO, VHD)', 0, 0], { Text: '*.iso', Category: 'Disk images (ISO, VHD)' }],
    [['', '', 1 << 20, 0], { Text: '', MinSize: 1 << 20 }],
    [['a', '', 0, 30], { Text: 'a', Before: now / 1000 - 30 * 86400 }],
  ];
  for (const [args, want] of cases) assert.deepEqual(findQuery(...args, now), want, JSON.stringify(args));
});

test('every category has its own colour', () => {
  const colours = Object.values(CATEGORY_COLOURS);
  assert.equal(new Set(colours).size, colours.length);
  assert.equal(colourOf('Videos'), CATEGORY_COLOURS.Videos);
  assert.equal(colourOf('no such category'), CATEGORY_COLOURS.Other);
});

test('a tile shows its name and size, its size alone, or nothing, as its width allows', () => {
  const cases = [[200, '1.2 MB', 'both'], [100, '1.2 MB', 'both'], [89, '1.2 MB', 'size'], [90, '1.2 MB', 'both'], [50, '1.2 MB', 'size'],
    [49, '1.2 MB', 'none'], [0, '1 B', 'none']];
  for (const [w, text, want] of cases) assert.equal(tileLabel(w, text), want, `${w} px, ${text}`);
});
