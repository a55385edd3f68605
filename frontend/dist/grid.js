// @ts-check
// The grid of rows shared by the folder tree and the analysis tables. A table holds its rows as
// records (`rows`, in the order shown); only the rows in view and a few around them are built
// as elements, and scrolling builds the next ones. Column heads sort the records.
import { el } from './dom.js';
import { S } from './store.js';
import { sortNested } from './sort.js';

/**
 * A row of a table: the record it shows and where it sits in the tree of rows.
 * @typedef {{rec: any, depth: number, open?: boolean, canOpen?: boolean, loading?: boolean,
 *   parent?: Row | null, [k: string]: any}} Row
 * @typedef {{key: string, cols: any[], table: any, tbody: any, heads: any[], rows: Row[],
 *   build: (m: Row, tr: any) => void, virtual: boolean, h: number, first: number, last: number,
 *   cur: Row | null, sel: Row | null, dirty: boolean}} Table
 */

// Rows built above and below the view, so that scroll steps find them ready: the built range
// moves only when the view comes within EDGE rows of its end, so most scroll frames change nothing.
const OVER = 16;
const EDGE = 4;

// The element built for a row, and the row an element shows.
/** @type {WeakMap<Row, any>} */
const elOf = new WeakMap();
/** @type {WeakMap<Element, Row>} */
const rowOf = new WeakMap();
/** @type {WeakMap<Element, Table>} */
const tableOf = new WeakMap();

/** @type {(tr: any) => Row} */
export const R = tr => /** @type {Row} */ (rowOf.get(tr));
/** @type {(tr: any) => Table | undefined} */
export const tableOfBody = body => tableOf.get(body);
/** @type {(m: Row) => any} */
export const built = m => elOf.get(m);

// cols: {head, align ('text' | 'right' | 'bar'), key (rec => value), width, cls, text (sorts A-Z first)}
// build(row, element) fills a row's cells. Tables whose rows differ in height (wrapped paths,
// several lines) pass {virtual: false} and build every row.
/** @returns {Table} */
export function makeTable(sortKey, cols, build, opts = {}) {
  const table = el('div', 'grid');
  table.setAttribute('role', opts.role || 'table');
  table.style.setProperty('--cols', cols.map(c => c.width || 'minmax(0, 1fr)').join(' '));
  const headGroup = el('div', 'grid-head');
  headGroup.setAttribute('role', 'rowgroup');
  const tr = el('div', 'row');
  tr.setAttribute('role', 'row');
  headGroup.append(tr);
  const body = el('div', 'grid-body');
  body.setAttribute('role', 'rowgroup');
  /** @type {Table} */
  const t = { key: sortKey, cols, table, tbody: body, heads: [], rows: [], build,
    virtual: opts.virtual !== false, h: 0, first: 0, last: 0, cur: null, sel: null, dirty: true };
  tableOf.set(body, t);
  S.tables[sortKey] = t;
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

// `rows` (a run of rows and the rows under them) in the table's chosen order, or as given.
/** @type {(t: Table, rows: Row[]) => Row[]} */
export function sorted(t, rows) {
  const s = S.sort[t.key];
  const col = s && t.cols.find(c => colId(c) === s.col);
  if (!col || !col.key) return rows;
  const key = col.key;
  return sortNested(rows, m => key(m.rec), s.desc, m => m.depth);
}

/** @type {(t: Table) => void} */
export function applySort(t) {
  showSortMarks(t);
  t.rows = sorted(t, t.rows);
  t.dirty = true;
  paint(t);
}

export function cell(tr, cls, content) {
  const td = el('div', cls ? 'cell ' + cls : 'cell');
  td.setAttribute('role', 'gridcell');
  if (content instanceof Node) td.append(content);
  else if (content !== undefined && content !== null) td.textContent = content;
  tr.append(td);
  return td;
}

/** @type {(rec: any, depth?: number, parent?: Row | null) => Row} */
export const row = (rec, depth = 0, parent = null) => ({ rec, depth, parent });

// The element of a row, built the first time it comes into view.
function elFor(t, m) {
  let tr = elOf.get(m);
  if (!tr) {
    tr = el('div', 'row');
    tr.setAttribute('role', 'row');
    rowOf.set(tr, m);
    elOf.set(m, tr);
    t.build(m, tr);
  }
  tr.tabIndex = m === t.cur ? 0 : -1;
  return tr;
}

// The scrolling box a table's rows move in.
const scrollerOf = t => t.tbody.closest('.panels');

// Builds the rows in view (all of them for a table that is not virtual). The focused row stays
// in the document while scrolled away, so that the keyboard keeps its place.
/** @type {(t: Table) => void} */
export function paint(t) {
  const body = t.tbody;
  const n = t.rows.length;
  let first = 0, last = n;
  const box = scrollerOf(t);
  if (t.virtual && n) {
    if (!t.h && body.isConnected && body.offsetParent) {
      const probe = elFor(t, t.rows[0]);
      if (probe.parentNode !== body) body.prepend(probe);
      t.h = probe.getBoundingClientRect().height;
    }
    if (t.h > 0 && box) {
      const top = body.getBoundingClientRect().top - box.getBoundingClientRect().top;
      const from = Math.max(0, Math.min(n, Math.floor(-top / t.h)));
      const to = Math.max(from, Math.min(n, Math.ceil((box.clientHeight - top) / t.h)));
      if (!t.dirty && t.first <= Math.max(0, from - EDGE) && t.last >= Math.min(n, to + EDGE)) return;
      first = Math.max(0, from - OVER);
      last = Math.min(n, to + OVER);
    } else {
      last = Math.min(n, 2 * OVER);
    }
  }
  if (!t.dirty && first === t.first && last === t.last) return;
  t.first = first; t.last = last; t.dirty = false;
  const els = [];
  for (let i = first; i < last; i++) els.push(elFor(t, t.rows[i]));
  // The focused row, if it is out of the range: kept just outside it, where it is out of view.
  const focus = document.activeElement;
  let above = 0, below = 0;
  const fm = focus && focus.parentNode === body ? rowOf.get(focus) : null;
  if (fm && t.virtual) {
    const i = t.rows.indexOf(fm);
    if (i >= 0 && i < first) { els.unshift(focus); above = 1; }
    else if (i >= last) { els.push(focus); below = 1; }
  }
  const h = t.virtual ? t.h : 0;
  body.style.paddingTop = h ? `${(first - above) * h}px` : '';
  body.style.paddingBottom = h ? `${(n - last - below) * h}px` : '';
  // replaceChildren would blur the focused row while it moves; rows already in place stay.
  const want = new Set(els);
  for (const c of Array.from(body.children)) if (!want.has(c)) c.remove();
  let at = body.firstElementChild;
  for (const e of els) {
    if (e === at) { at = at.nextElementSibling; continue; }
    body.insertBefore(e, at);
  }
}

// Scrolls the table so that row i is in view below the sticky head, and builds it.
/** @type {(t: Table, i: number) => any} */
export function reveal(t, i) {
  const m = t.rows[i];
  if (!m) return null;
  const box = scrollerOf(t);
  if (box && t.virtual && t.h) {
    const head = t.table.querySelector('.grid-head');
    const headH = head ? head.getBoundingClientRect().height : 0;
    const boxTop = box.getBoundingClientRect().top;
    const y = t.tbody.getBoundingClientRect().top - boxTop + i * t.h;
    if (y < headH) box.scrollTop += y - headH;
    else if (y + t.h > box.clientHeight) box.scrollTop += y + t.h - box.clientHeight;
  }
  paint(t);
  const tr = elFor(t, m);
  if (!t.virtual || !t.h) tr.scrollIntoView({ block: 'nearest' });
  return tr;
}

// Makes row m the one that takes the Tab key, scrolls to it and focuses it.
/** @type {(t: Table, m: Row) => any} */
export function setCurrent(t, m) {
  const old = t.cur;
  t.cur = m;
  if (old && elOf.has(old)) elOf.get(old).tabIndex = -1;
  const tr = reveal(t, t.rows.indexOf(m));
  if (tr) { tr.tabIndex = 0; tr.focus({ preventScroll: true }); }
  return tr;
}

// The row that arrow keys, Home, End, PageUp and PageDown lead to from row m, or null.
/** @type {(t: Table, m: Row, key: string) => Row | null} */
export function stepFrom(t, m, key) {
  const i = t.rows.indexOf(m), n = t.rows.length;
  const box = scrollerOf(t);
  const page = Math.max(1, Math.floor((box ? box.clientHeight : 600) / (t.h || 27)) - 1);
  let j;
  switch (key) {
    case 'ArrowDown': j = i + 1; break;
    case 'ArrowUp': j = i - 1; break;
    case 'Home': j = 0; break;
    case 'End': j = n - 1; break;
    case 'PageDown': j = Math.min(n - 1, i + page); break;
    case 'PageUp': j = Math.max(0, i - page); break;
    default: return null;
  }
  return j >= 0 && j < n && j !== i ? t.rows[j] : (j === i ? m : null);
}

// Row i and the rows under it: the index just past them.
/** @type {(t: Table, i: number) => number} */
export function endOfBlock(t, i) {
  const d = t.rows[i].depth;
  let j = i + 1;
  while (j < t.rows.length && t.rows[j].depth > d) j++;
  return j;
}

// A column at least `least` pixels wide and wide enough for `widest` in tabular figures.
export function fitWidth(least, widest) {
  return `max(${least}px, calc(${String(widest).length}ch + 18px))`;
}

// Puts a table into its panel with its rows, sorted; its first row takes the Tab key.
/** @type {(p: any, t: Table, rows: Row[]) => void} */
export function finishTable(p, t, rows) {
  const wrap = el('div', 'table-wrap');
  wrap.append(t.table);
  p.append(wrap);
  showSortMarks(t);
  t.rows = sorted(t, rows);
  t.cur = t.rows[0] || null;
  t.dirty = true;
  paint(t);
}

// Paints the tables in view: after a scroll, a resize, or when their panel shows.
export function repaint() {
  for (const t of Object.values(S.tables)) {
    if (!t.tbody.isConnected || !t.tbody.offsetParent) continue;
    paint(t);
  }
}

export function initGrids(box) {
  box.addEventListener('scroll', repaint, { passive: true });
  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      for (const t of Object.values(S.tables)) { t.h = 0; t.dirty = true; }
      repaint();
    }).observe(box);
  }
}

// Arrow keys, Home and End move between the rows of the tables under `area` (but `skip`).
export function rowKeys(area, skip) {
  area.addEventListener('keydown', ev => {
    const tr = ev.target instanceof Element ? ev.target.closest('.grid-body > .row') : null;
    if (!tr || tr.closest(skip)) return;
    const t = tableOf.get(tr.parentElement);
    if (!t || ev.key === 'PageUp' || ev.key === 'PageDown') return;
    const next = stepFrom(t, R(tr), ev.key);
    if (!next) return;
    ev.preventDefault();
    setCurrent(t, next);
  });
}
