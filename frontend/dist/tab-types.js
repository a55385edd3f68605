// @ts-check
// The File types tab: categories that open to their extensions.
import { el } from './dom.js';
import { S, total, update } from './store.js';
import { call } from './api.js';
import { size } from './format.js';
import { makeTable, applySort, cell, row, built, endOfBlock, finishTable } from './grid.js';
import { panel, hint, statCols, statCells } from './panel.js';

/** A category, or an extension under it; `name` is what its row shows. @typedef {(import('./records.js').CatStat | import('./records.js').ExtStat) & {name: string}} TypeRow */

/** @param {TypeRow} r */
const avg = r => r.Files > 0 ? r.Size / r.Files : 0;

export async function renderTypes() {
  const res = S.result;
  if (!res) return;
  let { cats, exts } = res;
  if (!cats || !exts) {
    const [c, x] = await Promise.all([call('Categories'), call('Extensions')]);
    cats = c || [];
    exts = x || [];
    update(res, { cats, exts });
  }
  const allExts = exts;
  const p = panel('types');
  p.append(hint('Click a category to see its extensions.'));
  const tot = total();
  /** @type {(a: {Size: number, Alloc: number}, b: {Size: number, Alloc: number}) => number} */
  const bySize = (a, b) => b[S.view.mode] - a[S.view.mode];
  // A category opens to its 50 largest extensions, under it.
  /** @param {import('./grid.js').Row<TypeRow>} m */
  const flip = m => {
    const i = t.rows.indexOf(m);
    if (i < 0) return;
    m.open = !m.open;
    const tr = built(m);
    if (tr) {
      const disc = tr.querySelector('.disc');
      if (disc) disc.textContent = m.open ? '▾ ' : '▸ ';
      tr.setAttribute('aria-expanded', String(m.open));
    }
    if (!m.open) t.rows.splice(i + 1, endOfBlock(t, i) - i - 1);
    else {
      const exts = allExts.filter(x => x.Category === m.rec.Category).sort(bySize).slice(0, 50);
      t.rows.splice(i + 1, 0, ...exts.map(x => row(Object.assign({ name: x.Ext || '(no extension)' }, x), 1, m)));
    }
    applySort(t);
  };
  const t = makeTable('types', statCols('Category', /** @param {TypeRow} r */ r => r.name, [
    { head: 'Average', align: 'right', width: '92px', key: r => avg(r) },
    { head: 'Largest file', align: 'right', width: '100px', key: r => r.Largest },
  ]), (m, tr) => {
    const r = m.rec;
    /** @type {Node | string} */
    let name = r.name;
    if (m.depth === 0) {
      tr.classList.add('cat');
      tr.setAttribute('aria-expanded', String(!!m.open));
      const head = el('span', null);
      head.append(el('span', 'disc', m.open ? '▾ ' : '▸ '), r.Category);
      name = head;
      tr.addEventListener('click', () => flip(m));
      tr.addEventListener('keydown', ev => {
        if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); flip(m); }
      });
    } else {
      tr.classList.add('ext');
    }
    statCells(tr, name, r, tot);
    cell(tr, 'right', size(Math.round(avg(r))));
    cell(tr, 'right', size(r.Largest));
  });
  const rows = cats.slice().sort(bySize);
  finishTable(p, t, rows.map(c => row(Object.assign({ name: c.Category }, c), 0)));
}
