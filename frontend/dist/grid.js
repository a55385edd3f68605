// @ts-check
// The grid of rows shared by the folder tree and the analysis tables. A table holds its rows as
// records (`rows`, in the order shown); only the rows in view and a few around them are built
// as elements, and scrolling builds the next ones. Column heads sort the records.
import { el } from './dom.js';
import { S, setView } from './store.js';
import { mergeNested, sortNested } from './sort.js';

/** @typedef {import('./sort.js').SortValue} SortValue */
/**
 * A row of a table: the record it shows and where it sits in the tree of rows. Rows that open
 * (the tree's, the categories of File types) say whether they can and are, and how often they
 * were asked to.
 * @template [R=unknown]
 * @typedef {{rec: R, depth: number, parent: Row<R> | null, open?: boolean, canOpen?: boolean,
 *   loading?: boolean, asked?: number}} Row
 */
/**
 * A column: its head, alignment and width, and the value it sorts by (none: it does not sort);
 * `text` sorts A to Z first, `id` keeps the sort when the head changes.
 * @template [R=unknown]
 * @typedef {{head: string, align: 'text' | 'right' | 'bar', width?: string, cls?: string,
 *   text?: boolean, id?: string, key?(rec: R): SortValue}} Col
 */
/**
 * @template [R=unknown]
 * @typedef {{key: string, cols: Col<R>[], table: HTMLDivElement, tbody: HTMLDivElement,
 *   heads: {th: HTMLDivElement, mark: HTMLSpanElement}[], rows: Row<R>[],
 *   build(m: Row<R>, tr: HTMLDivElement): void, virtual: boolean, h: number, first: number,
 *   last: number, cur: Row<R> | null, sel: Row<R> | null, dirty: boolean,
 *   lines: ((m: Row<R>) => number) | null, hs: WeakMap<Row<R>, number>, offs: Float64Array | null,
 *   fit: number[]}} Table
 */

// Rows built above and below the view, so that scroll steps find them ready: the built range
// moves only when the view comes within EDGE rows of its end, so most scroll frames change nothing.
const OVER = 16;
const EDGE = 4;

// The element built for a row, and the row an element shows.
/** @type {WeakMap<Row, HTMLDivElement>} */
const elOf = new WeakMap();
/** @type {WeakMap<Element, Row>} */
const rowOf = new WeakMap();
/** @type {WeakMap<Element, Table<any>>} */
const tableOf = new WeakMap();

// The tables shown, by their sort key ('folders' is the tree).
/** @type {Record<string, Table<any> | undefined>} */
export const tables = {};

/** @type {<T>(tr: Element) => Row<T> | undefined} */
export const R = tr => /** @type {any} */ (rowOf.get(tr));
/** @type {(body: Element) => Table<any> | undefined} */
export const tableOfBody = body => tableOf.get(body);
/** @type {(m: Row<any>) => HTMLDivElement | undefined} */
export const built = m => elOf.get(m);

// cols: {head, align ('text' | 'right' | 'bar'), key (rec => value), width, cls, text (sorts A-Z first)}
// build(row, element) fills a row's cells. Tables whose rows differ in height (several paths,
// wrapped paths) pass {lines: row => its number of text lines}: a row not built yet is given the
// height of that many lines, and a built row its measured height. {virtual: false} builds every row.
/**
 * @template R
 * @param {string} sortKey
 * @param {Col<R>[]} cols
 * @param {(m: Row<R>, tr: HTMLDivElement) => void} build
 * @param {{role?: string, virtual?: boolean, lines?: (m: Row<R>) => number}} [opts]
 * @returns {Table<R>}
 */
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
  /** @type {Table<R>} */
  const t = { key: sortKey, cols, table, tbody: body, heads: [], rows: [], build,
    virtual: opts.virtual !== false, h: 0, first: 0, last: 0, cur: null, sel: null, dirty: true,
    lines: opts.lines || null, hs: new WeakMap(), offs: null, fit: [] };
  // Rows measured above the view shift it by hand (see paint); the browser must not as well.
  if (t.lines) body.classList.add('varied');
  tableOf.set(body, t);
  tables[sortKey] = /** @type {Table<any>} */ (t);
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
        const cur = S.view.sort[sortKey];
        const textCol = c.text || c.align === 'text';
        const sort = cur && cur.col === colId(c) ? { col: cur.col, desc: !cur.desc } : { col: colId(c), desc: !textCol };
        setView({ sort: { ...S.view.sort, [sortKey]: sort } });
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
/** @type {(c: Col<any>) => string} */
const colId = c => c.id || c.head;

/** @param {Table<any>} t */
function showSortMarks(t) {
  const s = S.view.sort[t.key];
  t.heads.forEach((h, i) => {
    const on = !!s && s.col === colId(t.cols[i]);
    h.mark.textContent = on ? (s.desc ? '▼' : '▲') : '';
    h.th.setAttribute('aria-sort', on ? (s.desc ? 'descending' : 'ascending') : 'none');
  });
}

// `rows` (a run of rows and the rows under them) in the table's chosen order, or as given.
/** @type {<T>(t: Table<T>, rows: Row<T>[]) => Row<T>[]} */
export function sorted(t, rows) {
  const s = S.view.sort[t.key];
  const col = s && t.cols.find(c => colId(c) === s.col);
  if (!col || !col.key) return rows;
  const key = col.key;
  return sortNested(rows, m => key(m.rec), s.desc, m => m.depth);
}

// `rows` (in the table's chosen order) with `fresh` rows added in their places: the fresh ones
// sorted, then merged in, so that a page more costs its own sort and one pass.
/** @type {<T>(t: Table<T>, rows: Row<T>[], fresh: Row<T>[]) => Row<T>[]} */
export function merged(t, rows, fresh) {
  const s = S.view.sort[t.key];
  const col = s && t.cols.find(c => colId(c) === s.col);
  if (!col || !col.key) return rows.concat(fresh);
  const key = col.key;
  return mergeNested(rows, sorted(t, fresh), m => key(m.rec), s.desc, m => m.depth);
}

/** @type {<T>(t: Table<T>) => void} */
export function applySort(t) {
  showSortMarks(t);
  t.rows = sorted(t, t.rows);
  t.dirty = true;
  paint(t);
}

/** @type {(tr: HTMLElement, cls: string | null, content?: Node | string | null) => HTMLDivElement} */
export function cell(tr, cls, content) {
  const td = el('div', cls ? 'cell ' + cls : 'cell');
  td.setAttribute('role', 'gridcell');
  if (content instanceof Node) td.append(content);
  else if (content !== undefined && content !== null) td.textContent = content;
  tr.append(td);
  return td;
}

/** @type {<T>(rec: T, depth?: number, parent?: Row<T> | null) => Row<T>} */
export const row = (rec, depth = 0, parent = null) => ({ rec, depth, parent });

// The element of a row, built the first time it comes into view.
/** @type {<T>(t: Table<T>, m: Row<T>) => HTMLDivElement} */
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
/** @type {(t: Table<any>) => HTMLElement | null} */
const scrollerOf = t => t.tbody.closest('.panels');

// Rows of differing height. A row is measured once it is built; until then its height is
// guessed from its number of lines, on the line through two measured rows of different line
// counts (height = a + b · lines), or through the one measured row and a line of text.
const LINE = 16;
/** @type {<T>(t: Table<T>, m: Row<T>) => number} */
function guess(t, m) {
  const k = t.lines ? t.lines(m) : 1;
  const [k1, h1, k2, h2] = t.fit;
  if (k1 === undefined) return t.h + (k - 1) * LINE;
  const b = k2 === undefined ? LINE : (h2 - h1) / (k2 - k1);
  return Math.max(1, h1 + (k - k1) * b);
}
/** @type {<T>(t: Table<T>, m: Row<T>) => number} */
const heightOf = (t, m) => t.lines ? (t.hs.get(m) ?? guess(t, m)) : t.h;

// Keeps the measured height of a built row; the first two line counts seen set the guess
// (true when they did: every guess changed).
/** @type {<T>(t: Table<T>, m: Row<T>, h: number) => boolean} */
function learn(t, m, h) {
  t.hs.set(m, h);
  const k = t.lines ? t.lines(m) : 1;
  if (t.fit.length === 0) t.fit = [k, h];
  else if (t.fit.length === 2 && k !== t.fit[0]) t.fit = [t.fit[0], t.fit[1], k, h];
  else return false;
  return true;
}

// Where row i starts below the first row's top, and the rows' whole height at i = n.
/** @type {(t: Table<any>) => Float64Array} */
function offsets(t) {
  const n = t.rows.length;
  if (t.offs && t.offs.length === n + 1) return t.offs;
  const o = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) o[i + 1] = o[i] + heightOf(t, t.rows[i]);
  t.offs = o;
  return o;
}
/** @type {(t: Table<any>, i: number) => number} */
const topOf = (t, i) => t.lines ? offsets(t)[i] : i * t.h;

// The row at height y (0 before the first, n past the last).
/** @type {(t: Table<any>, y: number) => number} */
function indexAt(t, y) {
  const n = t.rows.length;
  if (!t.lines) return Math.max(0, Math.min(n, Math.floor(y / t.h)));
  const o = offsets(t);
  if (y <= 0) return 0;
  if (y >= o[n]) return n;
  let lo = 0, hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (o[mid] <= y) lo = mid; else hi = mid - 1;
  }
  return lo;
}

// Builds the rows in view (all of them for a table that is not virtual). The focused row stays
// in the document while scrolled away, so that the keyboard keeps its place. Rows of differing
// height are measured as they are built; when that changes the heights, the view is drawn again.
/** @type {(t: Table<any>) => void} */
export function paint(t) {
  for (let pass = 0; pass < 4 && paintOnce(t); pass++) t.dirty = true;
}

// One drawing of the rows in view; true when rows measured on the way changed the heights.
/** @type {(t: Table<any>) => boolean} */
function paintOnce(t) {
  const body = t.tbody;
  const n = t.rows.length;
  let first = 0, last = n, from = 0;
  const box = scrollerOf(t);
  if (t.dirty) t.offs = null;
  if (t.virtual && n) {
    if (!t.h && body.isConnected && body.offsetParent) {
      const probe = elFor(t, t.rows[0]);
      if (probe.parentNode !== body) body.prepend(probe);
      t.h = probe.getBoundingClientRect().height;
      if (t.lines) { learn(t, t.rows[0], t.h); t.offs = null; }
    }
    if (t.h > 0 && box) {
      const top = body.getBoundingClientRect().top - box.getBoundingClientRect().top;
      let to;
      if (t.lines) {
        from = indexAt(t, -top);
        to = Math.max(from, Math.min(n, indexAt(t, box.clientHeight - top) + 1));
      } else {
        from = Math.max(0, Math.min(n, Math.floor(-top / t.h)));
        to = Math.max(from, Math.min(n, Math.ceil((box.clientHeight - top) / t.h)));
      }
      if (!t.dirty && t.first <= Math.max(0, from - EDGE) && t.last >= Math.min(n, to + EDGE)) return false;
      first = Math.max(0, from - OVER);
      last = Math.min(n, to + OVER);
    } else {
      last = Math.min(n, 2 * OVER);
    }
  }
  if (!t.dirty && first === t.first && last === t.last) return false;
  t.first = first; t.last = last; t.dirty = false;
  /** @type {Element[]} */
  const els = [];
  // Only some rows are built: their count and places are told to assistive technology (the
  // head is row 1).
  t.table.setAttribute('aria-rowcount', String(n + 1));
  for (let i = first; i < last; i++) {
    const tr = elFor(t, t.rows[i]);
    tr.setAttribute('aria-rowindex', String(i + 2));
    els.push(tr);
  }
  // The focused row, if it is out of the range: kept just outside it, where it is out of view.
  const focus = document.activeElement;
  let above = 0, below = 0;
  const fm = focus && focus.parentNode === body ? rowOf.get(focus) : null;
  if (fm && focus && t.virtual) {
    const i = t.rows.indexOf(fm);
    if (i >= 0) focus.setAttribute('aria-rowindex', String(i + 2));
    if (i >= 0 && i < first) { els.unshift(focus); above = 1; }
    else if (i >= last) { els.push(focus); below = 1; }
  }
  if (t.virtual && t.h) {
    const fh = fm && (above || below) ? heightOf(t, fm) : 0;
    body.style.paddingTop = `${topOf(t, first) - above * fh}px`;
    body.style.paddingBottom = `${topOf(t, n) - topOf(t, last) - below * fh}px`;
  } else {
    body.style.paddingTop = '';
    body.style.paddingBottom = '';
  }
  // replaceChildren would blur the focused row while it moves; rows already in place stay.
  const want = new Set(els);
  for (const c of Array.from(body.children)) if (!want.has(c)) c.remove();
  let at = body.firstElementChild;
  for (const e of els) {
    if (at && e === at) { at = at.nextElementSibling; continue; }
    body.insertBefore(e, at);
  }
  if (!t.lines || !t.h || !body.offsetParent) return false;
  // The rows built for the first time, measured. Those above the view move it by as much as
  // they differ from their guess, so that the rows in view stay where they were.
  let changed = false, shift = 0;
  for (let i = first; i < last; i++) {
    const m = t.rows[i];
    if (t.hs.has(m)) continue;
    const was = heightOf(t, m);
    const h = elFor(t, m).getBoundingClientRect().height;
    if (learn(t, m, h)) changed = true;
    if (h !== was) { changed = true; if (i < from) shift += h - was; }
  }
  if (!changed) return false;
  t.offs = null;
  if (shift && box) box.scrollTop += shift;
  return true;
}

// Scrolls the table so that row i is in view below the sticky head, and builds it.
/** @type {(t: Table<any>, i: number) => HTMLDivElement | null} */
export function reveal(t, i) {
  const m = t.rows[i];
  if (!m) return null;
  const box = scrollerOf(t);
  // A row measured only once built may need a second step.
  for (let pass = 0; pass < (t.lines ? 2 : 1); pass++) {
    if (box && t.virtual && t.h) {
      const head = t.table.querySelector('.grid-head');
      const headH = head ? head.getBoundingClientRect().height : 0;
      const boxTop = box.getBoundingClientRect().top;
      const y = t.tbody.getBoundingClientRect().top - boxTop + topOf(t, i);
      const h = heightOf(t, m);
      if (y < headH) box.scrollTop += y - headH;
      else if (y + h > box.clientHeight) box.scrollTop += y + h - box.clientHeight;
    }
    paint(t);
  }
  const tr = elFor(t, m);
  if (!t.virtual || !t.h) tr.scrollIntoView({ block: 'nearest' });
  return tr;
}

// Makes row m the one that takes the Tab key, scrolls to it and focuses it.
/** @type {<T>(t: Table<T>, m: Row<T>) => HTMLDivElement | null} */
export function setCurrent(t, m) {
  const old = t.cur;
  t.cur = m;
  const was = old && elOf.get(old);
  if (was) was.tabIndex = -1;
  const tr = reveal(t, t.rows.indexOf(m));
  if (tr) { tr.tabIndex = 0; tr.focus({ preventScroll: true }); }
  return tr;
}

// The row that arrow keys, Home, End, PageUp and PageDown lead to from row m, or null.
/** @type {<T>(t: Table<T>, m: Row<T>, key: string) => Row<T> | null} */
export function stepFrom(t, m, key) {
  const i = t.rows.indexOf(m), n = t.rows.length;
  const box = scrollerOf(t);
  const view = box ? box.clientHeight : 600;
  const page = Math.max(1, Math.floor(view / (t.h || 27)) - 1);
  // Rows of differing height: a page is the rows that fit in the view's height.
  const down = () => t.lines && t.h ? Math.max(i + 1, indexAt(t, topOf(t, i) + view) - 1) : i + page;
  const up = () => t.lines && t.h ? Math.min(i - 1, indexAt(t, topOf(t, i + 1) - view) + 1) : i - page;
  let j;
  switch (key) {
    case 'ArrowDown': j = i + 1; break;
    case 'ArrowUp': j = i - 1; break;
    case 'Home': j = 0; break;
    case 'End': j = n - 1; break;
    case 'PageDown': j = Math.min(n - 1, down()); break;
    case 'PageUp': j = Math.max(0, up()); break;
    default: return null;
  }
  return j >= 0 && j < n && j !== i ? t.rows[j] : (j === i ? m : null);
}

// Row i and the rows under it: the index just past them.
/** @type {(t: Table<any>, i: number) => number} */
export function endOfBlock(t, i) {
  const d = t.rows[i].depth;
  let j = i + 1;
  while (j < t.rows.length && t.rows[j].depth > d) j++;
  return j;
}

// A column at least `least` pixels wide and wide enough for `widest` in tabular figures.
/** @type {(least: number, widest: string) => string} */
export function fitWidth(least, widest) {
  return `max(${least}px, calc(${String(widest).length}ch + 18px))`;
}

// Puts a table into its panel with its rows, sorted; its first row takes the Tab key.
/** @type {<T>(p: HTMLElement, t: Table<T>, rows: Row<T>[]) => void} */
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
  for (const t of Object.values(tables)) {
    if (!t) continue;
    if (!t.tbody.isConnected || !t.tbody.offsetParent) continue;
    paint(t);
  }
}

/** @param {HTMLElement} box */
export function initGrids(box) {
  box.addEventListener('scroll', repaint, { passive: true });
  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      // A new width wraps rows anew: rows of differing height are measured again.
      for (const t of Object.values(tables)) {
    if (!t) continue;
        t.h = 0; t.dirty = true;
        if (t.lines) { t.hs = new WeakMap(); t.fit = []; t.offs = null; }
      }
      repaint();
    }).observe(box);
  }
}

// Arrow keys, Home and End move between the rows of the tables under `area` (but `skip`).
/** @type {(area: HTMLElement, skip: string) => void} */
export function rowKeys(area, skip) {
  area.addEventListener('keydown', ev => {
    const tr = ev.target instanceof Element ? ev.target.closest('.grid-body > .row') : null;
    if (!tr || tr.closest(skip)) return;
    const t = tr.parentElement && tableOf.get(tr.parentElement);
    const m = R(tr);
    if (!t || !m || ev.key === 'PageUp' || ev.key === 'PageDown') return;
    const next = stepFrom(t, m, ev.key);
    if (!next) return;
    ev.preventDefault();
    setCurrent(t, next);
  });
}
