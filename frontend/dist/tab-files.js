// @ts-check
// The Largest files tab. A result that kept its files pages on through every file, largest
// first; one that did not shows the kept top list.
import { el, pbar } from './dom.js';
import { S, total, current } from './store.js';
import { call } from './api.js';
import { size, pct, date, shown, dirOf, baseOf, num } from './format.js';
import { makeTable, cell, row, finishTable, applySort, tables } from './grid.js';
import { panel } from './panel.js';
import { ctxOf, fail } from './menus.js';
import { FILE_PAGE } from './filerows.js';

/** @typedef {import('./records.js').FileRow | import('./records.js').FileInfo} AnyFile a kept file's row, or one of the top list */

/** @param {string} path */
function fileCell(path) {
  const w = el('div', 'two-line');
  w.title = shown(path);
  w.append(el('div', 'ell', shown(baseOf(path))), el('div', 'ell sub', shown(dirOf(path))));
  return w;
}

// The last change of a file: the top list calls it Modified, a kept file's row Newest.
/** @param {AnyFile} f */
const changed = f => ('Modified' in f ? f.Modified : f.Newest) || undefined;

export async function renderFiles() {
  const paged = !!current()?.HasFiles;
  /** @type {AnyFile[]} */
  const files = (paged ? await call('LargestFiles', 0) : await call('TopFiles')) || [];
  const list = files.map((f, i) => ({ f, i }));
  list.sort((a, b) => (b.f[S.view.mode] - a.f[S.view.mode]) || (a.i - b.i));
  const p = panel('files');
  const tot = total();
  const t = makeTable('files', [
    { head: '#', align: 'right', width: '64px', key: r => r.pos },
    { head: 'File', align: 'text', text: true, key: r => baseOf(r.f.Path) },
    { head: 'Size', align: 'right', width: '92px', key: r => r.f[S.view.mode] },
    { head: '% of total', align: 'bar', width: '128px', key: r => r.f[S.view.mode] },
    { head: 'Modified', align: 'right', width: '108px', key: r => changed(r.f) },
  ], (m, tr) => {
    const { f, pos } = m.rec;
    ctxOf.set(tr, { path: f.Path, isFile: f.IsFile !== false });
    cell(tr, 'right muted', String(pos));
    cell(tr, null, fileCell(f.Path));
    cell(tr, 'right', size(f[S.view.mode]));
    cell(tr, 'bar', pbar(pct(f[S.view.mode], tot)));
    cell(tr, 'right', date(changed(f)));
  });
  finishTable(p, t, list.map(({ f }, i) => row({ f, pos: i + 1 })));
  if (paged && files.length >= FILE_PAGE) p.append(nextButton(t, files.length));
}

// "Show the next 1,000 files": the next page of every file, added below the rows shown.
/**
 * @param {import('./grid.js').Table<{f: AnyFile, pos: number}>} t
 * @param {number} from
 */
function nextButton(t, from) {
  const wrap = el('div', 'more-files');
  const b = el('button', null, `Show the next ${num(FILE_PAGE)} files`);
  b.type = 'button';
  b.id = 'files-next';
  let offset = from;
  b.addEventListener('click', async () => {
    b.disabled = true;
    let page;
    try {
      page = (await call('LargestFiles', offset)) || [];
    } catch (e) {
      b.disabled = false;
      fail(e);
      return;
    }
    if (tables.files !== t) return;
    t.rows.push(...page.map((f, i) => row({ f, pos: offset + i + 1 })));
    offset += page.length;
    applySort(t);
    b.disabled = false;
    if (page.length < FILE_PAGE) wrap.remove();
  });
  wrap.append(b);
  return wrap;
}
