// @ts-check
// The Owners tab: space by file owner.
import { total } from './store.js';
import { call } from './api.js';
import { makeTable, row, finishTable } from './grid.js';
import { panel, statCols, statCells } from './panel.js';

export async function renderOwners() {
  const owners = (await call('Owners')) || [];
  const p = panel('owners');
  const tot = total();
  const t = makeTable('owners', statCols('Owner', /** @param {import('./records.js').OwnerStat} r */ r => r.Owner), (m, tr) => statCells(tr, m.rec.Owner, m.rec, tot));
  finishTable(p, t, owners.map(o => row(o)));
}
