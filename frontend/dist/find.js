// @ts-check
// The search box and its "Found" tab: files and folders by name across the whole result, the
// largest first. Each keystroke asks again; an answer to an older query is dropped.
import { $, el, pbar } from './dom.js';
import { S, total, current, update, subscribe } from './store.js';
import { call } from './api.js';
import { size, num, pct, date, shown, dirOf, baseOf, plural } from './format.js';
import { makeTable, cell, row, finishTable } from './grid.js';
import { ctxOf, errorText } from './menus.js';
import { selectTab, tabButton } from './tabs.js';

// Typing pauses this long before the query goes out.
const PAUSE_MS = 120;
const DAY = 86400;

// The narrowing choices beside the box: size at least (bytes) and last change before (days ago).
/** @type {[string, number][]} */
const MIN_SIZES = [['any size', 0], ['1 MB or more', 1 << 20], ['10 MB or more', 10 << 20],
  ['100 MB or more', 100 << 20], ['1 GB or more', 1 << 30]];
/** @type {[string, number][]} */
const BEFORE = [['changed any time', 0], ['not changed for 30 days', 30], ['not changed for 90 days', 90],
  ['not changed for a year', 365], ['not changed for 5 years', 5 * 365]];

// The query last sent; answers to any other are stale.
let asked = 0;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let timer;

/** @type {(opts: [string, number][]) => HTMLOptionElement[]} */
const options = opts => opts.map(([text, v]) => { const o = el('option', null, text); o.value = String(v); return o; });

// What the box and the narrowing controls ask for, in the back end's terms.
/**
 * @param {string} text
 * @param {string} category
 * @param {number} minSize
 * @param {number} beforeDays
 * @param {number} now
 */
export function findQuery(text, category, minSize, beforeDays, now) {
  /** @type {import('./records.js').FindQuery} */
  const q = { Text: text };
  if (category) q.Category = category;
  if (minSize > 0) q.MinSize = minSize;
  if (beforeDays > 0) q.Before = Math.floor(now / 1000) - beforeDays * DAY;
  return q;
}

function currentQuery() {
  return findQuery(String($('find').value).trim(), $('find-cat').value, Number($('find-min').value) || 0,
    Number($('find-before').value) || 0, Date.now());
}

// The Found panel is busy from a change of the query until its answer shows.
/** @param {boolean} on */
const busy = on => $('panel-found').setAttribute('aria-busy', String(on));

// Sends the query in the box; an empty box closes the Found tab.
async function run() {
  clearTimeout(timer);
  const q = currentQuery();
  const mine = ++asked;
  const res = S.result;
  if (!q.Text && !q.Category && !q.MinSize && !q.Before) {
    update(res, { found: null });
    busy(false);
    tabButton('found').hidden = true;
    if (S.view.tab === 'found') selectTab('folders');
    return;
  }
  tabButton('found').hidden = false;
  busy(true);
  let answer = null, error = null;
  try {
    answer = await call('Find', q);
  } catch (e) {
    error = errorText(e);
  }
  if (mine !== asked) return; // a newer query went out meanwhile
  update(res, { found: { query: q, answer, error } });
  if (S.view.tab === 'found') renderFound();
  else await selectTab('found');
  busy(false);
}

export function renderFound() {
  fillCategories();
  const list = $('found-list');
  list.textContent = '';
  const f = S.result && S.result.found;
  const head = $('found-head');
  if (!f) { head.textContent = ''; return; }
  if (f.error) { head.textContent = f.error; return; }
  const a = f.answer || { Count: 0, Size: 0, Rows: [] };
  const rows = a.Rows || [];
  let text = a.Count ? `${plural(a.Count, 'match', 'matches')} · ${size(a.Size)}` : 'Nothing found';
  if (a.Count > rows.length) text += ` · the largest ${num(rows.length)} are listed`;
  head.textContent = text;
  if (!rows.length) return;
  const tot = total();
  const t = makeTable('found', [
    { head: 'Name', align: 'text', text: true, key: r => baseOf(r.Path) },
    { head: 'Size', align: 'right', width: '92px', key: r => r[S.view.mode] },
    { head: '% of total', align: 'bar', width: '128px', key: r => r[S.view.mode] },
    { head: 'Type', align: 'text', width: '132px', key: r => r.Category || 'Folder' },
    { head: 'Last change', align: 'right', width: '108px', key: r => r.Newest || undefined },
  ], (m, tr) => {
    const r = m.rec;
    const isFile = r.Kind === 'file';
    ctxOf.set(tr, { path: r.Path, isFile });
    const name = el('div', 'two-line');
    name.title = shown(r.Path);
    const first = el('div', 'ell');
    first.append(el('span', 'ico', isFile ? (r.Link ? '↪' : '📄') : '📁'), shown(baseOf(r.Path)));
    name.append(first, el('div', 'ell sub', shown(dirOf(r.Path))));
    cell(tr, null, name);
    cell(tr, 'right', size(r[S.view.mode]));
    cell(tr, 'bar', pbar(pct(r[S.view.mode], tot)));
    cell(tr, 'muted', r.Category || 'Folder');
    cell(tr, 'right', date(r.Newest));
  });
  finishTable(list, t, rows.map(r => row(r)));
}

// A new result empties the search: its answers were about the old one.
function resetFind() {
  asked++;
  busy(false);
  const box = $('find');
  box.value = '';
  // Only a result that kept its files can be searched (a scan file read in may not have).
  box.disabled = !current()?.HasFiles;
  box.title = box.disabled ? 'This scan kept no file names to search' : 'A part of the name, or a pattern such as *.iso';
  $('find-cat').textContent = '';
  tabButton('found').hidden = true;
}

export function initFind() {
  subscribe(['result'], resetFind);
  const box = $('find');
  $('find-min').append(...options(MIN_SIZES));
  $('find-before').append(...options(BEFORE));
  box.addEventListener('input', () => {
    busy(true);
    clearTimeout(timer);
    timer = setTimeout(run, PAUSE_MS);
  });
  box.addEventListener('keydown', ev => {
    if (ev.key === 'Enter') { ev.preventDefault(); run(); }
    if (ev.key === 'Escape' && box.value) { ev.stopPropagation(); box.value = ''; run(); }
  });
  for (const id of ['find-cat', 'find-min', 'find-before']) $(id).addEventListener('change', run);
}

// The category choices: the result's categories, largest first, asked once per result.
async function fillCategories() {
  const sel = $('find-cat');
  if (sel.options.length) return;
  const any = el('option', null, 'any type');
  any.value = '';
  sel.append(any);
  let cats;
  try { cats = (await call('Categories')) || []; } catch (e) { return; }
  if (sel.options.length !== 1) return;
  for (const c of cats.slice().sort((a, b) => b.Size - a.Size)) {
    const o = el('option', null, c.Category);
    o.value = c.Category;
    sel.append(o);
  }
}
