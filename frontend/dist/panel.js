// @ts-check
// What the analysis panels share: an emptied panel, hint lines, and the size/share/files columns.
import { $, el, pbar } from './dom.js';
import { S } from './store.js';
import { size, num, pct } from './format.js';
import { cell } from './grid.js';

/** @param {string} key */
export function panel(key) {
  const p = $('panel-' + key);
  p.textContent = '';
  return p;
}

/** @param {string} text */
export const hint = text => el('p', 'hint', text);

/**
 * The columns of a table of sizes: its first column, then size, share and files.
 * @template {{Size: number, Alloc: number, Files: number}} R
 * @param {string} first
 * @param {(rec: R) => import('./sort.js').SortValue} firstKey
 * @param {import('./grid.js').Col<R>[]} [extra]
 * @returns {import('./grid.js').Col<R>[]}
 */
export function statCols(first, firstKey, extra) {
  return [
    { head: first, align: 'text', key: firstKey },
    { head: 'Size', align: 'right', width: '100px', key: r => r[S.view.mode] },
    { head: '% of total', align: 'bar', width: '128px', key: r => r[S.view.mode] },
    { head: 'Files', align: 'right', width: '92px', key: r => r.Files },
    ...(extra || []),
  ];
}

/** @type {(tr: HTMLElement, name: Node | string, r: {Size: number, Alloc: number, Files: number}, tot: number) => void} */
export function statCells(tr, name, r, tot) {
  cell(tr, null, name);
  cell(tr, 'right', size(r[S.view.mode]));
  cell(tr, 'bar', pbar(pct(r[S.view.mode], tot)));
  cell(tr, 'right', num(r.Files));
}
