// @ts-check
// The Not read tab: folders the scan could not read, and why.
import { S, current } from './store.js';
import { num, plural, shown } from './format.js';
import { makeTable, cell, row, finishTable } from './grid.js';
import { panel, hint } from './panel.js';
import { ctxOf } from './menus.js';
import { W } from './words.js';

// About the characters of a Folder line, to guess a row's height before it is built.
const WRAP = 100;

export async function renderProblems() {
  const s = current();
  if (!s) return;
  const errs = s.Errors || [];
  const p = panel('problems');
  let text;
  if (s.Elevated) text = `${plural(s.ErrorCount, 'folder', 'folders')} could not be read even ${W.asAdmin}.`;
  else {
    text = `${plural(s.ErrorCount, 'folder', 'folders')} could not be read with your account. Use "${W.admin}" (top right) to include them.`;
    if (s.ErrorCount > errs.length) text += ` The first ${num(errs.length)} are listed.`;
  }
  p.append(hint(text));
  const t = makeTable('problems', [
    { head: 'Folder', align: 'text', key: r => r.Path },
    { head: 'Reason', align: 'text', width: '30%', key: r => r.Err },
  ], (m, tr) => {
    ctxOf.set(tr, { path: m.rec.Path, isFile: false });
    cell(tr, 'wrap', shown(m.rec.Path));
    cell(tr, null, m.rec.Err);
  }, { lines: m => 1 + Math.floor(shown(m.rec.Path).length / WRAP) }); // long paths wrap
  finishTable(p, t, errs.map(e => row(e)));
}
