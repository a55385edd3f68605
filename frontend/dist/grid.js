// @ts-check
// The grid of rows shared by the folder tree and the analysis tables: column heads that sort,
// rows that know their records, and keyboard moves between rows.
import { el } from './dom.js';
import { S } from './store.js';
import { sortNested } from './sort.js';

// cols: {head, align ('text' | 'right' | 'bar'), key (rec => value), width, cls, text (sorts A-Z first)}
// A grid of div rows (not a <table>): rows can then skip layout while off screen.
export function makeTable(sortKey, cols, role) {
  const table = el('div', 'grid');
  table.setAttribute('role', role || 'table');
  table.style.setProperty('--cols', cols.map(c => c.width || 'minmax(0, 1fr)').join(' '));
  const headGroup = el('div', 'grid-head');
  headGroup.setAttribute('role', 'rowgroup');
  const tr = el('div', 'row');
  tr.setAttribute('role', 'row');
  headGroup.append(tr);
  const body = el('div', 'grid-body');
  body.setAttribute('role', 'rowgroup');
  const t = { key: sortKey, cols, table, tbody: body, heads: [] };
  cols.forEach(c => {
    const th = el('div', 'hcell' + (c.align === 'text' ? '' : ' ' + c.align) + (c.cls ? ' ' + c.cls : ''));
    th.setAttribute('role', 'columnheader');
    const label = el('span', 'th-label', c.head);
    const mark = el('span', 'sort-mark');
    th.append(label, mark);
    t.heads.push({ th, mark });
    if (c.key) {
      th.classList.add('sortable');
      th.tabIndex = 0;
      th.title = `Sort by ${c.head.toLowerCase()} (click again to reverse)`;
      const click = () => {
        const cur = S.sort[sortKey];
        const textCol = c.text || c.align === 'text';
        if (cur && cur.col === colId(c)) cur.desc = !cur.desc;
        else S.sort[sortKey] = { col: colId(c), desc: !textCol };
        applySort(t);
      };
      th.addEventListener('click', click);
      th.addEventListener('keydown', ev => {
        if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); click(); }
      });
    }
    tr.append(th);
  });
  table.append(headGroup, body);
  showSortMarks(t);
  return t;
}

// The sort is kept by the column's key, so that a column coming or going moves nothing.
const colId = c => c.id || c.head;

function showSortMarks(t) {
  const s = S.sort[t.key];
  t.heads.forEach((h, i) => {
    const on = !!s && s.col === colId(t.cols[i]);
    h.mark.textContent = on ? (s.desc ? '▼' : '▲') : '';
    h.th.setAttribute('aria-sort', on ? (s.desc ? 'descending' : 'ascending') : 'none');
  });
}

export function applySort(t) {
  showSortMarks(t);
  const s = S.sort[t.key];
  const col = s && t.cols.find(c => colId(c) === s.col);
  if (!col || !col.key) return;
  const key = col.key;
  const rows = Array.from(t.tbody.children);
  const sorted = sortNested(rows, r => key(R(r).rec), s.desc, r => R(r).depth);
  t.tbody.append(...sorted);
}

export function cell(tr, cls, content) {
  const td = el('div', cls ? 'cell ' + cls : 'cell');
  td.setAttribute('role', 'gridcell');
  if (content instanceof Node) td.append(content);
  else if (content !== undefined && content !== null) td.textContent = content;
  tr.append(td);
  return td;
}

// What each table row stands for, kept beside the element rather than on it.
/**
 * @typedef {{rec: any, depth: number, open: boolean, canOpen: boolean, disc: any,
 *   parentSize: number, loading: boolean}} RowState
 */
/** @type {WeakMap<Element, RowState>} */
const rowState = new WeakMap();
/** @type {(tr: any) => RowState} */
export const R = tr => /** @type {RowState} */ (rowState.get(tr));

export function row(rec, depth) {
  const tr = el('div', 'row');
  tr.setAttribute('role', 'row');
  rowState.set(tr, { rec, depth: depth || 0, open: false, canOpen: false, disc: null, parentSize: 0, loading: false });
  return tr;
}

// A column at least `least` pixels wide and wide enough for `widest` in tabular figures.
export function fitWidth(least, widest) {
  return `max(${least}px, calc(${String(widest).length}ch + 18px))`;
}

// Puts a table into its panel, sorted, with one row taking the Tab key; arrows move from it.
export function finishTable(p, t) {
  p.append(el('div', 'table-wrap'));
  p.lastChild.append(t.table);
  applySort(t);
  const first = t.tbody.firstElementChild;
  for (const r of t.tbody.children) if (r instanceof HTMLElement) r.tabIndex = r === first ? 0 : -1;
}

// Arrow keys, Home and End move between the rows of the analysis tables under `area`.
export function rowKeys(area, skip) {
  area.addEventListener('keydown', ev => {
    const tr = ev.target instanceof Element ? ev.target.closest('.grid-body > .row') : null;
    if (!tr || tr.closest(skip)) return;
    const body = tr.parentElement;
    let next = null;
    if (ev.key === 'ArrowDown') next = tr.nextElementSibling;
    else if (ev.key === 'ArrowUp') next = tr.previousElementSibling;
    else if (ev.key === 'Home') next = body.firstElementChild;
    else if (ev.key === 'End') next = body.lastElementChild;
    if (!(next instanceof HTMLElement)) return;
    ev.preventDefault();
    if (tr instanceof HTMLElement) tr.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
    next.scrollIntoView({ block: 'nearest' });
  });
}
