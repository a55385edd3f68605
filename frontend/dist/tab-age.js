// @ts-check
// The Age tab: space by when files were last changed.
import { total } from './store.js';
import { call } from './api.js';
import { makeTable, row, finishTable } from './grid.js';
import { panel, hint, statCols, statCells } from './panel.js';

export async function renderAge() {
  const ages = (await call('Age')) || [];
  const p = panel('age');
  p.append(hint('By the date files were last changed. Old files are often good candidates for archiving.'));
  const tot = total();
  const t = makeTable('age', statCols('Last modified', /** @param {import('./records.js').AgeBucket & {pos: number}} r */ r => r.pos), (m, tr) => statCells(tr, m.rec.Label, m.rec, tot));
  finishTable(p, t, ages.map((a, i) => row(Object.assign({ pos: i }, a))));
}
