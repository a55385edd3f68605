// @ts-check
// The Owners tab: space by file owner.
import { total } from './store.js';
import { call } from './api.js';
import { makeTable, row, finishTable } from './grid.js';
import { panel, statCols, statCells } from './panel.js';

export async function renderOwners() {
  const owners = (await call('Owners')) || [];
  const p = panel('owners');
  const t = makeTable('owners', statCols('Owner', r => r.Owner));
  const tot = total();
  for (const o of owners) {
    const tr = row(o);
    statCells(tr, o.Owner, o, tot);
    t.tbody.append(tr);
  }
  finishTable(p, t);
}
