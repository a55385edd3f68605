// @ts-check
// The File types tab: categories that open to their extensions.
import { el } from './dom.js';
import { S, total } from './store.js';
import { call } from './api.js';
import { size } from './format.js';
import { makeTable, applySort, cell, row, R, finishTable } from './grid.js';
import { panel, hint, statCols, statCells } from './panel.js';

const avg = r => r.Files > 0 ? r.Size / r.Files : 0;

export async function renderTypes() {
  if (!S.cats || !S.exts) {
    const [cats, exts] = await Promise.all([call('Categories'), call('Extensions')]);
    S.cats = cats || [];
    S.exts = exts || [];
  }
  const p = panel('types');
  p.append(hint('Click a category to see its extensions.'));
  const t = makeTable('types', statCols('Category', r => r.name, [
    { head: 'Average', align: 'right', width: '92px', key: r => avg(r) },
    { head: 'Largest file', align: 'right', width: '100px', key: r => r.Largest },
  ]));
  const tot = total();
  const fill = (tr, r, name) => {
    statCells(tr, name, r, tot);
    cell(tr, 'right', size(Math.round(avg(r))));
    cell(tr, 'right', size(r.Largest));
  };
  const bySize = (a, b) => b[S.mode] - a[S.mode];
  const cats = S.cats.slice().sort(bySize);
  for (const c of cats) {
    const rec = Object.assign({ name: c.Category }, c);
    const tr = row(rec, 0);
    tr.classList.add('cat');
    tr.tabIndex = 0;
    tr.setAttribute('aria-expanded', 'false');
    const nm = el('span', null);
    const mark = el('span', 'disc', '▸ ');
    nm.append(mark, c.Category);
    fill(tr, rec, nm);
    const flip = () => {
      if (R(tr).open) {
        let next = tr.nextElementSibling;
        while (next && R(next).depth > 0) { const a = next.nextElementSibling; next.remove(); next = a; }
        R(tr).open = false;
        mark.textContent = '▸ ';
        tr.setAttribute('aria-expanded', 'false');
        return;
      }
      R(tr).open = true;
      mark.textContent = '▾ ';
      tr.setAttribute('aria-expanded', 'true');
      const exts = S.exts.filter(x => x.Category === c.Category).sort(bySize).slice(0, 50);
      const frag = document.createDocumentFragment();
      for (const x of exts) {
        const xr = Object.assign({ name: x.Ext || '(no extension)' }, x);
        const er = row(xr, 1);
        er.classList.add('ext');
        fill(er, xr, xr.name);
        frag.append(er);
      }
      tr.after(frag);
      applySort(t);
    };
    tr.addEventListener('click', flip);
    tr.addEventListener('keydown', ev => {
      if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); flip(); }
    });
    t.tbody.append(tr);
  }
  finishTable(p, t);
}
