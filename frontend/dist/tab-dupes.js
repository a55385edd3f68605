// @ts-check
// The Duplicates tab: groups of files with the same contents.
import { el } from './dom.js';
import { call } from './api.js';
import { size, plural, shown } from './format.js';
import { makeTable, cell, row, finishTable } from './grid.js';
import { panel, hint } from './panel.js';
import { ctxOf } from './menus.js';
import { W } from './words.js';

export async function renderDupes() {
  const d = await call('Duplicates');
  if (!d) return;
  const p = panel('dupes');
  let text = `${plural(d.Files, 'file has', 'files have')} at least one identical copy, using ${size(d.Wasted)} of extra space. Right-click a file to show it in ${W.explorer}. `;
  if (d.Skipped) text += `${plural(d.Skipped, 'file', 'files')} could not be read. `;
  text += 'Only files of 1 MB or more are compared.';
  p.append(hint(text));
  const t = makeTable('dupes', [
    { head: 'Files with the same contents', align: 'text', key: g => (g.Files || [])[0] },
    { head: 'Each', align: 'right', width: '92px', key: g => g.Size },
    { head: 'Copies', align: 'right', width: '76px', key: g => (g.Files || []).length },
    { head: 'Extra space', align: 'right', width: '104px', key: g => g.Size * ((g.Files || []).length - 1) },
  ], (m, tr) => {
    const g = m.rec;
    const files = g.Files || [];
    // The menu key on a group's row offers its first path; right-clicking a line, that line's.
    if (files.length) ctxOf.set(tr, { path: files[0], isFile: g.IsFile !== false });
    const box = el('div', 'dup-paths');
    files.forEach((/** @type {string} */ f, /** @type {number} */ i) => {
      const line = el('div', i ? 'ell sub' : 'ell', shown(f));
      line.title = shown(f);
      ctxOf.set(line, { path: f, isFile: g.IsFile !== false });
      box.append(line);
    });
    cell(tr, null, box);
    cell(tr, 'right', size(g.Size));
    cell(tr, 'right', String(files.length));
    cell(tr, 'right', size(g.Size * (files.length - 1)));
  }, { lines: m => Math.max(1, (m.rec.Files || []).length) }); // a line per copy's path
  finishTable(p, t, (d.Groups || []).map(g => row(g)));
}
