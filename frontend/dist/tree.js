// @ts-check
// The folder tree: rows opened from the back end's Children, paged by the more row.
import { $, hit, el, pbar } from './dom.js';
import { S, current, update, subscribe } from './store.js';
import { call } from './api.js';
import { size, num, pct, date, signed, shown } from './format.js';
import { makeTable, cell, row, R, built, fitWidth, finishTable, paint, sorted, merged, setCurrent, stepFrom, endOfBlock, tables } from './grid.js';

/** @typedef {import('./filerows.js').TreeRec} TreeRec */
/** @typedef {import('./grid.js').Row<TreeRec>} Row */
/** @typedef {import('./grid.js').Table<TreeRec>} Table */
import { fail, openCtx, menuTarget } from './menus.js';
import { filesOpen, filePage, nextFilePage } from './filerows.js';

// Whether the result shown is compared with a saved scan.
const comparing = () => !!(S.result && S.result.comparison);

const DEEP = 12; // from this depth a row shows its depth as a figure
/** @type {Record<string, string | undefined>} */
const SKIP = { link: 'link, not followed', cloud: 'online-only, not opened', cancelled: 'not scanned', excluded: 'excluded' };

/** @param {TreeRec} v */
function changeOf(v) {
  if (!comparing() || !v || v.Kind !== 'folder') return undefined;
  if (!v.HasPrev) return Infinity;
  return v[S.view.mode] - (S.view.mode === 'Size' ? v.PrevSize : v.PrevAlloc);
}

function treeCols() {
  // The root holds the largest counts: their columns grow to fit its figures.
  const root = current()?.Root;
  /** @type {import('./grid.js').Col<TreeRec>[]} */
  const cols = [
    { head: 'Name', align: 'text', text: true, cls: 'c-name', key: v => v.Kind === 'folder' || v.Kind === 'file' ? v.Name : undefined },
    { head: 'Size', align: 'right', width: '92px', key: v => v[S.view.mode] },
  ];
  if (comparing()) cols.push({ head: 'Change', align: 'right', width: '104px', key: changeOf });
  cols.push(
    { head: '% of parent', align: 'bar', width: '128px', key: v => v[S.view.mode] },
    { head: 'Files', align: 'right', width: fitWidth(88, root ? num(root.Files) : ''), key: v => v.Files },
    { head: 'Folders', align: 'right', width: fitWidth(80, root ? num(root.Dirs) : ''), key: v => v.Kind === 'files' || v.Kind === 'file' ? undefined : v.Dirs },
    { head: 'Newest file', align: 'right', width: '108px', key: v => v.Newest || undefined });
  // The more row stays last whatever the sort: it stands for the folders after its page.
  for (const c of cols) {
    const key = c.key;
    if (key) c.key = v => v.Kind === 'more' ? undefined : key(v);
  }
  return cols;
}

export function renderTree() {
  const s = current();
  if (!s) return;
  const t = makeTable('folders', treeCols(), buildRow, { role: 'treegrid' });
  t.table.classList.add('tree');
  t.table.setAttribute('aria-label', 'Folders');
  const host = $('panel-folders');
  host.textContent = '';
  const root = folderRow(s.Root, null);
  finishTable(host, t, [root]);
  t.table.setAttribute('aria-busy', 'false');
  toggle(root);
}

// Rows asked for and not shown yet, by tree: the tree is busy until they show.
/** @type {WeakMap<Table, number>} */
const asking = new WeakMap();
/**
 * The rows of `ask`, with the tree `t` busy meanwhile.
 * @template T
 * @param {Table} t
 * @param {Promise<T>} ask
 * @returns {Promise<T>}
 */
async function fetching(t, ask) {
  const mark = (/** @type {number} */ d) => {
    const n = (asking.get(t) || 0) + d;
    asking.set(t, n);
    t.table.setAttribute('aria-busy', String(n > 0));
  };
  mark(1);
  try { return await ask; } finally { mark(-1); }
}

/** @type {() => Table | undefined} */
const tree = () => tables.folders;

/** @type {(v: TreeRec, parent: Row | null) => Row} */
function folderRow(v, parent) {
  const m = row(v, parent ? parent.depth + 1 : 0, parent);
  m.open = false;
  m.canOpen = (v.Kind === 'folder' && v.HasKids && !v.Skipped) || filesOpen(v);
  m.asked = 0;
  return m;
}

// Fills the cells of a tree row.
/** @type {(m: Row, tr: HTMLDivElement) => void} */
function buildRow(m, tr) {
  const v = m.rec, depth = m.depth;
  const parentSize = m.parent ? m.parent.rec[S.view.mode] : v[S.view.mode];
  tr.setAttribute('aria-level', String(depth + 1));
  if (m.canOpen) tr.setAttribute('aria-expanded', String(!!m.open));
  const t = tree();
  const sel = !!t && m === t.sel;
  tr.classList.toggle('sel', sel);
  if (sel) tr.setAttribute('aria-selected', 'true');
  if (v.Kind !== 'folder') tr.classList.add('aux');

  const name = el('div', 'nm');
  // Deep rows stop indenting so that the name keeps at least half the name column (the disc,
  // icon and depth figure take about 96px); the depth shows as a figure instead.
  name.style.paddingLeft = `max(0px, min(${18 + 18 * depth}px, calc(50% - 96px)))`;
  if (depth >= DEEP) {
    const d = el('span', 'depth', String(depth));
    d.title = `${depth} levels down`;
    name.append(d);
  }
  const disc = el('span', 'disc', m.canOpen ? (m.open ? '▼' : '▶') : '');
  let icon = '📁';
  if (v.Kind === 'files') icon = '📄';
  else if (v.Kind === 'file') icon = v.Skipped === 'link' ? '↪' : '📄';
  else if (v.Kind === 'more') icon = '⋯';
  else if (v.Skipped === 'link') icon = '↪';
  const txt = el('span', 'txt', shown(v.Name));
  txt.title = shown(v.Path);
  name.append(disc, el('span', 'ico', icon), txt);
  if (v.Skipped) name.append(el('span', 'skip', SKIP[v.Skipped] || shown(v.Skipped)));
  // A further name of a hard-linked file: its space is counted once, under another name, so the
  // row shows no size and the rows still add up to their folder.
  const uncounted = v.Kind === 'file' && (v.HardLink || v.Link);
  if (v.HardLink) {
    const tag = el('span', 'skip', 'counted elsewhere');
    tag.title = `A further name (hard link) of a file stored once: its ${size(v[S.view.mode])} are counted under another of its names.`;
    name.append(tag);
  }
  if (v.Kind === 'more') {
    tr.classList.add('more');
    tr.title = v.FilesOf === undefined ? 'Show the next folders' : 'Show the next files';
  }
  cell(tr, 'c-name', name);

  const sz = uncounted ? 0 : v[S.view.mode];
  cell(tr, 'right', uncounted ? '' : size(sz));
  if (comparing()) {
    const td = cell(tr, 'right');
    if (v.Kind === 'folder') {
      if (!v.HasPrev) {
        td.append(el('span', 'new', 'new'));
        td.title = 'Not in the earlier scan';
      } else {
        const d = changeOf(v);
        if (d) td.append(el('span', d > 0 ? 'grew' : 'shrank', signed(d)));
      }
    }
  }
  cell(tr, 'bar', uncounted ? '' : pbar(pct(sz, parentSize)));
  const file = v.Kind === 'file';
  cell(tr, 'right', file ? '' : num(v.Files));
  cell(tr, 'right', file || v.Kind === 'files' ? '' : num(v.Dirs));
  cell(tr, 'right', date(v.Newest));
}

// The disc and aria-expanded of a row that opened or closed, if it is built.
/** @param {Row} m */
function showOpen(m) {
  const tr = built(m);
  if (!tr) return;
  const disc = tr.querySelector('.disc');
  if (disc) disc.textContent = m.open ? '▼' : '▶';
  tr.setAttribute('aria-expanded', String(m.open));
}

/** @param {Row} m */
async function toggle(m) {
  const t = tree();
  if (!t || !m.canOpen) return;
  const ask = m.asked = (m.asked || 0) + 1;
  if (m.open) {
    const i = t.rows.indexOf(m);
    if (i >= 0) t.rows.splice(i + 1, endOfBlock(t, i) - i - 1);
    m.open = false;
    showOpen(m);
    t.dirty = true;
    paint(t);
    return;
  }
  m.open = true;
  showOpen(m);
  let kids;
  try {
    // A files row opens into its folder's files, a folder row into its subfolders.
    kids = await fetching(t, m.rec.Kind === 'files' && m.parent ? filePage(m.parent.rec.ID, 0, m.rec) : call('Children', m.rec.ID));
  } catch (e) {
    fail(e);
    return;
  }
  // The tree may have been rebuilt or the row closed (or opened again) while the call was out.
  if (t !== tree() || ask !== m.asked || !m.open) return;
  const i = t.rows.indexOf(m);
  if (i < 0) return;
  t.rows.splice(i + 1, 0, ...sorted(t, kidRows(m, kids)));
  t.dirty = true;
  paint(t);
}

// The rows of `parent`'s children in size order.
/** @type {(parent: Row, kids: TreeRec[] | null) => Row[]} */
function kidRows(parent, kids) {
  const list = (kids || []).map((v, i) => ({ v, i }));
  // By size, but the more row stays last: it stands for the folders after these.
  /** @param {TreeRec} v */
  const last = v => (v.Kind === 'more' ? 1 : 0);
  list.sort((a, b) => (last(a.v) - last(b.v)) || (b.v[S.view.mode] - a.v[S.view.mode]) || (a.i - b.i));
  return list.map(({ v }) => folderRow(v, parent));
}

// The more row opens the next page of its folder's subfolders in its place.
/** @param {Row} more */
async function loadMore(more) {
  const parent = more.parent;
  const t = tree();
  if (!parent || !t || more.loading) return;
  more.loading = true;
  let kids;
  try {
    kids = await fetching(t, more.rec.FilesOf !== undefined ? nextFilePage(more.rec) : call('Children', parent.rec.ID, more.rec.Offset));
  } catch (e) {
    more.loading = false;
    fail(e);
    return;
  }
  const i = t.rows.indexOf(more);
  if (t !== tree() || i < 0) return;
  const focused = document.activeElement === built(more);
  const fresh = kidRows(parent, kids);
  t.rows.splice(i, 1);
  // Under a chosen sort the new rows take their places among the earlier ones.
  const p = t.rows.indexOf(parent), end = endOfBlock(t, p);
  t.rows = t.rows.slice(0, p + 1).concat(merged(t, t.rows.slice(p + 1, end), fresh), t.rows.slice(end));
  t.dirty = true;
  paint(t);
  if (focused && fresh.length) selectRow(fresh[0], true);
}

// Selects row m (the map then shows its folder) and focuses it; `scroll` brings it into view.
/** @type {(m: Row, scroll?: boolean) => void} */
function selectRow(m, scroll = false) {
  const t = tree();
  if (!t) return;
  const v = m.rec;
  if (v.Kind === 'folder') update(S.result, { sel: v.ID, mapFolder: null });
  const old = t.sel;
  t.sel = m;
  const was = old && built(old);
  if (was) { was.classList.remove('sel'); was.setAttribute('aria-selected', 'false'); }
  let tr;
  if (scroll) tr = setCurrent(t, m);
  else {
    const cur = t.cur && built(t.cur);
    if (cur) cur.tabIndex = -1;
    t.cur = m;
    tr = built(m);
    if (tr) { tr.tabIndex = 0; tr.focus({ preventScroll: true }); }
  }
  if (tr) { tr.classList.add('sel'); tr.setAttribute('aria-selected', 'true'); }
}

const MOVES = new Set(['ArrowDown', 'ArrowUp', 'Home', 'End', 'PageDown', 'PageUp']);

export function initTree() {
  // The tree follows the result and its comparison.
  subscribe(['result', 'summary', 'comparison'], renderTree);
  const host = $('panel-folders');
  // The tree's row an event happened in.
  /** @type {(ev: Event, target?: EventTarget | null) => Row | null} */
  const rowAt = (ev, target = ev.target) => {
    const tr = target instanceof Element ? target.closest('.grid-body > .row') : null;
    const t = tree();
    return (tr && t && tr.parentNode === t.tbody && R(tr)) || null;
  };
  host.addEventListener('click', ev => {
    const m = rowAt(ev);
    if (!m) return;
    selectRow(m);
    if (m.rec.Kind === 'more') loadMore(m);
    else if (hit(ev, '.disc')) toggle(m);
  });
  host.addEventListener('dblclick', ev => {
    const m = rowAt(ev);
    if (!m || hit(ev, '.disc')) return;
    toggle(m);
  });
  host.addEventListener('contextmenu', ev => {
    const m = rowAt(ev, menuTarget(ev));
    if (!m) return;
    selectRow(m);
    openCtx(ev, m.rec.Path, m.rec.Kind === 'file');
  });
  host.addEventListener('keydown', ev => {
    const m = rowAt(ev);
    if (!m) return;
    if (MOVES.has(ev.key)) {
      ev.preventDefault();
      const t = tree();
      const next = t && stepFrom(t, m, ev.key);
      if (next) selectRow(next, true);
      return;
    }
    switch (ev.key) {
      case 'Enter': ev.preventDefault(); if (m.rec.Kind === 'more') loadMore(m); else toggle(m); break;
      case 'ArrowRight': if (m.canOpen && !m.open) { ev.preventDefault(); toggle(m); } break;
      // Left closes an open row, and on a closed one goes to the folder that holds it.
      case 'ArrowLeft':
        if (m.open) { ev.preventDefault(); toggle(m); } else if (m.parent) { ev.preventDefault(); selectRow(m.parent, true); }
        break;
      default: break;
    }
  });
}
