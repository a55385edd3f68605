// @ts-check
// The Largest files tab.
import { el, pbar } from './dom.js';
import { S, total } from './store.js';
import { call } from './api.js';
import { size, pct, date, shown, dirOf, baseOf } from './format.js';
import { makeTable, cell, row, finishTable } from './grid.js';
import { panel } from './panel.js';
import { ctxOf } from './menus.js';

function fileCell(path) {
  const w = el('div', 'two-line');
  w.title = shown(path);
  w.append(el('div', 'ell', shown(baseOf(path))), el('div', 'ell sub', shown(dirOf(path))));
  return w;
}

export async function renderFiles() {
  const files = (await call('TopFiles')) || [];
  const list = files.map((f, i) => ({ f, i }));
  list.sort((a, b) => (b.f[S.mode] - a.f[S.mode]) || (a.i - b.i));
  const p = panel('files');
  const tot = total();
  const t = makeTable('files', [
    { head: '#', align: 'right', width: '52px', key: r => r.pos },
    { head: 'File', align: 'text', text: true, key: r => baseOf(r.f.Path) },
    { head: 'Size', align: 'right', width: '92px', key: r => r.f[S.mode] },
    { head: '% of total', align: 'bar', width: '128px', key: r => r.f[S.mode] },
    { head: 'Modified', align: 'right', width: '108px', key: r => r.f.Modified || undefined },
  ], (m, tr) => {
    const { f, pos } = m.rec;
    ctxOf.set(tr, { path: f.Path, isFile: f.IsFile !== false });
    cell(tr, 'right muted', String(pos));
    cell(tr, null, fileCell(f.Path));
    cell(tr, 'right', size(f[S.mode]));
    cell(tr, 'bar', pbar(pct(f[S.mode], tot)));
    cell(tr, 'right', date(f.Modified));
  });
  finishTable(p, t, list.map(({ f }, i) => row({ f, pos: i + 1 })));
}
