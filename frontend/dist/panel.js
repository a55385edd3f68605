// @ts-check
// What the analysis panels share: an emptied panel, hint lines, and the size/share/files columns.
import { $, el, pbar } from './dom.js';
import { S } from './store.js';
import { size, num, pct } from './format.js';
import { cell } from './grid.js';

export function panel(key) {
  const p = $('panel-' + key);
  p.textContent = '';
  return p;
}

export const hint = text => el('p', 'hint', text);

export function statCols(first, firstKey, extra) {
  return [
    { head: first, align: 'text', key: firstKey },
    { head: 'Size', align: 'right', width: '100px', key: r => r[S.mode] },
    { head: '% of total', align: 'bar', width: '128px', key: r => r[S.mode] },
    { head: 'Files', align: 'right', width: '92px', key: r => r.Files },
    ...(extra || []),
  ];
}

export function statCells(tr, name, r, tot) {
  cell(tr, null, name);
  cell(tr, 'right', size(r[S.mode]));
  cell(tr, 'bar', pbar(pct(r[S.mode], tot)));
  cell(tr, 'right', num(r.Files));
}
