// @ts-check
// The folder tree: rows opened from the back end's Children, paged by the more row.
import { $, hit, el, pbar } from './dom.js';
import { S } from './store.js';
import { call } from './api.js';
import { size, num, pct, date, signed, shown } from './format.js';
import { makeTable, applySort, cell, row, R, fitWidth } from './grid.js';
import { fail, openCtx } from './menus.js';

const DEEP = 12; // from this depth a row shows its depth as a figure
const SKIP = { link: 'link, not followed', cloud: 'online-only, not opened', cancelled: 'not scanned' };

// Each row below the root knows the row of its folder.
const parentRow = new WeakMap();

function changeOf(v) {
  if (!S.comparison || !v || v.Kind !== 'folder') return undefined;
  if (!v.HasPrev) return Infinity;
  return v[S.mode] - (S.mode === 'Size' ? v.PrevSize : v.PrevAlloc);
}

function treeCols() {
  // The root holds the largest counts: their columns grow to fit its figures.
  const root = S.summary ? S.summary.Root : null;
  const cols = [
    { head: 'Name', align: 'text', text: true, cls: 'c-name', key: v => v.Kind === 'folder' ? v.Name : undefined },
    { head: 'Size', align: 'right', width: '92px', key: v => v[S.mode] },
  ];
  if (S.comparison) cols.push({ head: 'Change', align: 'right', width: '104px', key: changeOf });
  cols.push(
    { head: '% of parent', align: 'bar', width: '128px', key: v => v[S.mode] },
    { head: 'Files', align: 'right', width: fitWidth(88, root ? num(root.Files) : ''), key: v => v.Files },
    { head: 'Folders', align: 'right', width: fitWidth(80, root ? num(root.Dirs) : ''), key: v => v.Kind === 'files' ? undefined : v.Dirs },
    { head: 'Newest file', align: 'right', width: '108px', key: v => v.Newest || undefined });
  return cols;
}

export function renderTree() {
  const s = S.summary;
  if (!s) return;
  const tree = makeTable('folders', treeCols(), 'treegrid');
  S.tree = tree;
  tree.table.classList.add('tree');
  tree.table.setAttribute('aria-label', 'Folders');
  const host = $('panel-folders');
  host.textContent = '';
  const wrap = el('div', 'table-wrap');
  wrap.append(tree.table);
  host.append(wrap);
  const root = treeRow(s.Root, 0, s.Root[S.mode]);
  root.tabIndex = 0;
  tree.tbody.append(root);
  toggle(root);
}

function treeRow(v, depth, parentSize) {
  const tr = row(v, depth);
  R(tr).parentSize = parentSize;
  R(tr).open = false;
  R(tr).canOpen = v.Kind === 'folder' && v.HasKids && !v.Skipped;
  tr.tabIndex = -1;
  tr.setAttribute('aria-level', String(depth + 1));
  if (R(tr).canOpen) tr.setAttribute('aria-expanded', 'false');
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
  const disc = el('span', 'disc', R(tr).canOpen ? '▶' : '');
  R(tr).disc = disc;
  let icon = '📁';
  if (v.Kind === 'files') icon = '📄';
  else if (v.Kind === 'more') icon = '⋯';
  else if (v.Skipped === 'link') icon = '↪';
  const txt = el('span', 'txt', shown(v.Name));
  txt.title = shown(v.Path);
  name.append(disc, el('span', 'ico', icon), txt);
  if (v.Skipped) name.append(el('span', 'skip', SKIP[v.Skipped] || shown(v.Skipped)));
  if (v.Kind === 'more') {
    tr.tabIndex = -1;
    tr.classList.add('more');
    tr.title = 'Show the next folders';
  }
  cell(tr, 'c-name', name);

  const sz = v[S.mode];
  cell(tr, 'right', size(sz));
  if (S.comparison) {
    const td = cell(tr, 'right');
    if (v.Kind === 'folder') {
      if (!v.HasPrev) {
        td.append(el('span', 'new', 'new'));
        td.title = 'Not in the earlier scan, or under 1 MB then';
      } else {
        const d = changeOf(v);
        if (d) td.append(el('span', d > 0 ? 'grew' : 'shrank', signed(d)));
      }
    }
  }
  cell(tr, 'bar', pbar(pct(sz, parentSize)));
  cell(tr, 'right', num(v.Files));
  cell(tr, 'right', v.Kind === 'files' ? '' : num(v.Dirs));
  cell(tr, 'right', date(v.Newest));
  return tr;
}

async function toggle(tr) {
  if (!R(tr).canOpen) return;
  if (R(tr).open) {
    let next = tr.nextElementSibling;
    while (next && R(next).depth > R(tr).depth) {
      const after = next.nextElementSibling;
      next.remove();
      next = after;
    }
    R(tr).open = false;
    R(tr).disc.textContent = '▶';
    tr.setAttribute('aria-expanded', 'false');
    return;
  }
  R(tr).open = true;
  R(tr).disc.textContent = '▼';
  tr.setAttribute('aria-expanded', 'true');
  const t = S.tree;
  let kids;
  try {
    kids = await call('Children', R(tr).rec.ID);
  } catch (e) {
    fail(e);
    return;
  }
  // The tree may have been rebuilt or the row closed while the call was out.
  if (t !== S.tree || !R(tr).open || !tr.isConnected) return;
  tr.after(kidRows(tr, kids));
  applySort(S.tree);
}

// The rows of `parent`'s children in size order, each knowing its parent row.
function kidRows(parent, kids) {
  const list = (kids || []).map((v, i) => ({ v, i }));
  // By size, but the more row stays last: it stands for the folders after these.
  const last = v => (v.Kind === 'more' ? 1 : 0);
  list.sort((a, b) => (last(a.v) - last(b.v)) || (b.v[S.mode] - a.v[S.mode]) || (a.i - b.i));
  const ps = R(parent).rec[S.mode];
  const frag = document.createDocumentFragment();
  for (const { v } of list) {
    const r = treeRow(v, R(parent).depth + 1, ps);
    parentRow.set(r, parent);
    frag.append(r);
  }
  return frag;
}

// The more row opens the next page of its folder's subfolders in its place.
async function loadMore(more) {
  const parent = parentRow.get(more);
  if (!parent || R(more).loading) return;
  R(more).loading = true;
  const t = S.tree;
  let kids;
  try {
    kids = await call('Children', R(parent).rec.ID, R(more).rec.Offset);
  } catch (e) {
    R(more).loading = false;
    fail(e);
    return;
  }
  if (t !== S.tree || !more.isConnected) return;
  const focused = document.activeElement === more;
  const frag = kidRows(parent, kids);
  const first = frag.firstChild;
  more.replaceWith(frag);
  applySort(S.tree);
  if (focused && first instanceof HTMLElement) selectRow(first);
}

function selectRow(tr, focus = true) {
  if (!S.tree) return;
  const v = R(tr).rec;
  if (v.Kind === 'folder') { S.sel = v.ID; S.mapFolder = null; }
  for (const r of S.tree.tbody.querySelectorAll('.row.sel')) {
    r.classList.remove('sel'); r.tabIndex = -1; r.setAttribute('aria-selected', 'false');
  }
  tr.classList.add('sel');
  tr.tabIndex = 0;
  tr.setAttribute('aria-selected', 'true');
  if (focus) tr.focus({ preventScroll: true });
}

export function initTree() {
  const host = $('panel-folders');
  // The tree's row an event happened in.
  const rowOf = ev => {
    const tr = hit(ev, '.grid-body > .row');
    return tr && S.tree && tr.parentNode === S.tree.tbody ? tr : null;
  };
  host.addEventListener('click', ev => {
    const tr = rowOf(ev);
    if (!tr) return;
    selectRow(tr);
    if (R(tr).rec.Kind === 'more') loadMore(tr);
    else if (hit(ev, '.disc')) toggle(tr);
  });
  host.addEventListener('dblclick', ev => {
    const tr = rowOf(ev);
    if (!tr || hit(ev, '.disc')) return;
    toggle(tr);
  });
  host.addEventListener('contextmenu', ev => {
    const tr = rowOf(ev);
    if (!tr) return;
    selectRow(tr);
    openCtx(ev, R(tr).rec.Path, false);
  });
  host.addEventListener('keydown', ev => {
    const tr = rowOf(ev);
    if (!tr) return;
    const move = next => {
      ev.preventDefault();
      if (!next) return;
      selectRow(next);
      next.scrollIntoView({ block: 'nearest' });
    };
    const rows = S.tree.tbody.children;
    const page = Math.max(1, Math.floor(host.closest('.panels').clientHeight / (tr.offsetHeight || 27)) - 1);
    const at = d => {
      let r = tr;
      for (let k = 0; k < Math.abs(d) && r; k++) {
        const n = d > 0 ? r.nextElementSibling : r.previousElementSibling;
        if (!n) break;
        r = n;
      }
      return r;
    };
    switch (ev.key) {
      case 'ArrowDown': move(tr.nextElementSibling); break;
      case 'ArrowUp': move(tr.previousElementSibling); break;
      case 'Home': move(rows[0]); break;
      case 'End': move(rows[rows.length - 1]); break;
      case 'PageDown': move(at(page)); break;
      case 'PageUp': move(at(-page)); break;
      case 'Enter': ev.preventDefault(); if (R(tr).rec.Kind === 'more') loadMore(tr); else toggle(tr); break;
      case 'ArrowRight': if (R(tr).canOpen && !R(tr).open) { ev.preventDefault(); toggle(tr); } break;
      case 'ArrowLeft': if (R(tr).open) { ev.preventDefault(); toggle(tr); } break;
      default: break;
    }
  });
}
