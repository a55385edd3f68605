// The page script: formatting, the one call helper that knows the transport, and every view.
// Pure functions are exported so that they can be tested outside a browser.
import { draw } from './treemap.js';

// ---------- formatting (pure) ----------

const UNITS = ['K', 'M', 'G', 'T', 'P', 'E'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function size(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${Math.trunc(n)} B`;
  let v = n / 1024, u = 0;
  while (v >= 1024 && u < UNITS.length - 1) { v /= 1024; u++; }
  const text = v >= 100 ? String(Math.floor(v + 0.5)) : (Math.floor(v * 10 + 0.5) / 10).toFixed(1);
  return `${text} ${UNITS[u]}B`;
}

export function num(n) {
  const v = Math.trunc(Number(n) || 0);
  const digits = String(Math.abs(v));
  let out = '';
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? '-' + out : out;
}

export function pct(part, total) {
  return total > 0 ? part * 100 / total : 0;
}

export function date(t) {
  if (!t) return '';
  const d = new Date(t * 1000);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

export function signed(delta) {
  if (!delta) return 'no change';
  return (delta > 0 ? '+' : '\u2212') + size(Math.abs(delta));
}

export function seconds(ms) {
  return `${((Number(ms) || 0) / 1000).toFixed(1)} s`;
}

// Paths from the back end are Windows paths (backslashes) or, on Linux, start with "/".
function sepOf(path) {
  return path.startsWith('/') ? '/' : '\\';
}

export function dirOf(path) {
  const i = path.lastIndexOf(sepOf(path));
  return i > 0 ? path.slice(0, i) : path;
}

export function baseOf(path) {
  const i = path.lastIndexOf(sepOf(path));
  return i >= 0 ? path.slice(i + 1) : path;
}

// A path listed under a cleanup suggestion counts as a file when it ends in a short extension.
export function looksLikeFile(path) {
  return /\.[A-Za-z0-9]{1,8}$/.test(path);
}

// ---------- sorting (pure) ----------

const collator = typeof Intl !== 'undefined'
  ? new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' }) : null;

function hasValue(v) {
  return v !== undefined && v !== null && !(typeof v === 'number' && Number.isNaN(v));
}

// Ascending comparison of two sort values; rows without a value go last (the caller keeps that
// in both directions).
export function compareValues(a, b) {
  if (typeof a === 'string' && typeof b === 'string') {
    return collator ? collator.compare(a, b) : (a < b ? -1 : a > b ? 1 : 0);
  }
  const d = a - b;
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Sorts rows by key(row) keeping nesting by depth(row): blocks headed by a row at the first
// row's depth move together, and each level below is sorted the same way. Stable.
export function sortNested(rows, key, descending, depth) {
  if (rows.length < 2) return rows.slice();
  const cmp = (x, y) => {
    const a = key(x.row), b = key(y.row);
    const ha = hasValue(a), hb = hasValue(b);
    if (!ha || !hb) return ha === hb ? 0 : (ha ? -1 : 1);
    const c = compareValues(a, b);
    return descending ? -c : c;
  };
  const root = { row: null, kids: [] };
  const stack = [{ node: root, depth: -Infinity }];
  for (const row of rows) {
    const d = depth(row);
    while (stack.length > 1 && stack[stack.length - 1].depth >= d) stack.pop();
    const node = { row, kids: [] };
    stack[stack.length - 1].node.kids.push(node);
    stack.push({ node, depth: d });
  }
  const out = [];
  const work = [root];
  while (work.length) {
    const n = work.pop();
    if (n.row) out.push(n.row);
    n.kids.sort(cmp);
    for (let i = n.kids.length - 1; i >= 0; i--) work.push(n.kids[i]);
  }
  return out;
}

// ---------- the transport: nothing else knows it ----------

async function call(op, ...args) {
  let res;
  try {
    res = await fetch('/api/' + op, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw new Error('the program does not answer');
  }
  let body = null;
  try { body = await res.json(); } catch (e) { body = null; }
  if (body && typeof body.error === 'string') throw new Error(body.error);
  if (!res.ok) throw new Error(`${op} failed (HTTP ${res.status})`);
  return body ? body.result : null;
}

// Resolves once the stream is open (or after 3 s), so that a scan started afterwards cannot end
// before the page hears its events.
function listen(handlers) {
  let es = null, retry = null, ready = null;
  const opened = new Promise(resolve => { ready = resolve; setTimeout(resolve, 3000); });
  const open = () => {
    retry = null;
    es = new EventSource('/api/events');
    es.addEventListener('open', () => ready());
    for (const [name, fn] of Object.entries(handlers)) {
      es.addEventListener(name, ev => {
        let data = null;
        try { data = JSON.parse(ev.data); } catch (e) { data = null; }
        fn(data);
      });
    }
    es.onerror = () => {
      // EventSource retries by itself unless the stream was closed for good.
      if (es.readyState === 2 && !retry) { es.close(); retry = setTimeout(open, 1000); }
    };
  };
  open();
  return opened;
}

// ---------- the page ----------

if (typeof document !== 'undefined') boot();

function boot() {
  const $ = id => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  };

  const S = {
    mode: 'Size', summary: null, scanning: false, starting: false, early: null, ctx: null,
    cats: null, exts: null, catAges: null, sel: null, mapFolder: null, mapData: null,
    comparison: null, sort: {}, tab: 'folders', info: null, ticks: null,
  };
  window.fdsa = S; // lets tests and benchmarks look at the page state and its event handlers

  const words = {
    windows: { showIn: 'Show in Explorer', explorer: 'Explorer', example: 'C:\\Users', tool: 'the Windows tool' },
    linux: { showIn: 'Show in file manager', explorer: 'the file manager', example: '/home', tool: 'the system tool' },
  };
  let W = words.windows;

  // ----- toast -----
  const toastEl = $('toast');
  let toastTimer = null;
  function toast(msg, ms = 3500) {
    toastEl.textContent = String(msg);
    toastEl.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { toastEl.hidden = true; }, ms);
  }
  function fail(e, ms = 6000) {
    toast(e && e.message !== undefined ? e.message : String(e), ms);
  }

  // ----- share bar -----
  function pbar(p, cls) {
    const bar = el('div', cls ? 'pbar ' + cls : 'pbar');
    const fill = el('div', 'fill');
    fill.style.width = Math.max(0, Math.min(100, p)) + '%';
    bar.append(fill, el('span', 'lbl', p.toFixed(1) + '%'));
    return bar;
  }

  const sizeOf = rec => rec ? rec[S.mode] : 0;
  const total = () => S.summary ? S.summary.Root[S.mode] : 0;

  // ----- views and busy state -----
  const views = { start: $('start-view'), scan: $('scan-view'), result: $('result-view') };
  function show(name) {
    for (const [k, v] of Object.entries(views)) v.hidden = k !== name;
    if (name === 'result' && S.tab === 'map') drawMap();
  }

  function setBusy(on) {
    $('scan').hidden = on;
    $('stop').hidden = !on;
    $('browse').disabled = on;
    $('opt-owners').disabled = on;
    $('opt-dupes').disabled = on;
    for (const c of document.querySelectorAll('.chip')) c.disabled = on;
    $('export').disabled = on || !S.summary;
  }

  // ----- drives -----
  function shortName(path) {
    return /^[A-Za-z]:/.test(path) ? path.slice(0, 2) : path;
  }
  function renderDrives(list) {
    const chips = $('chips'), cards = $('cards');
    chips.textContent = ''; cards.textContent = '';
    for (const d of list || []) {
      const used = d.Total - d.Free;
      const share = pct(used, d.Total);
      const name = shortName(d.Path);
      const label = d.Label ? `${name} ${d.Label}` : name;

      const chip = el('button', 'chip');
      chip.type = 'button';
      chip.title = `${size(d.Free)} free of ${size(d.Total)}`;
      chip.setAttribute('aria-label', `Scan ${label}`);
      const mini = el('span', 'mini');
      const mfill = el('span', 'fill');
      mfill.style.width = Math.round(share) + '%';
      mini.append(mfill);
      chip.append(el('span', 'chip-name', name), mini);
      chip.disabled = S.scanning;
      chip.addEventListener('click', () => startScan(d.Path));
      chips.append(chip);

      const card = el('button', 'card');
      card.type = 'button';
      const bar = el('div', 'cbar');
      const cfill = el('div', 'fill');
      cfill.style.width = share.toFixed(1) + '%';
      bar.append(cfill);
      card.append(el('div', 'card-title', label), bar,
        el('div', 'muted', `${size(used)} used · ${size(d.Free)} free of ${size(d.Total)}`),
        el('div', 'muted', `${d.Type} drive`));
      card.addEventListener('click', () => startScan(d.Path));
      cards.append(card);
    }
  }

  // ----- starting, following and ending a scan -----
  const pathBox = $('path');
  async function startScan(given) {
    const path = String(given ?? pathBox.value).trim();
    if (!path) { pathBox.focus(); return; }
    if (S.scanning || S.starting) return;
    pathBox.value = path;
    S.starting = true;
    S.early = null;
    try {
      await call('StartScan', path, {
        Owners: $('opt-owners').checked, Dupes: $('opt-dupes').checked, Remember: $('opt-remember').checked,
      });
    } catch (e) {
      S.starting = false; S.early = null;
      fail(e);
      return;
    }
    S.starting = false;
    S.scanning = true;
    setBusy(true);
    resetScanView();
    show('scan');
    // A very short scan may have ended before the answer to StartScan arrived.
    const early = S.early;
    S.early = null;
    if (early) early.done ? onDone() : onFailed(early.text);
  }

  const liveRows = [];
  function resetScanView() {
    $('sv-files').textContent = '0';
    $('sv-bytes').textContent = '0 B';
    $('sv-dirs').textContent = '0';
    $('sv-time').textContent = '0.0 s';
    $('sv-errors').textContent = '';
    $('sv-current').textContent = '';
    $('sv-current').title = '';
    for (const r of liveRows) r.row.hidden = true;
  }

  function liveRow(i) {
    while (liveRows.length <= i) {
      const row = el('div', 'live-row');
      const name = el('span', 'live-name');
      const track = el('span', 'live-track');
      const fill = el('span', 'fill');
      track.append(fill);
      const sz = el('span', 'live-size');
      row.append(name, track, sz);
      $('live').append(row);
      liveRows.push({ row, name, fill, sz });
    }
    return liveRows[i];
  }

  function onProgress(p) {
    if (!S.scanning || !p) return;
    $('sv-files').textContent = num(p.Files);
    $('sv-bytes').textContent = size(p.Bytes);
    $('sv-dirs').textContent = num(p.Dirs);
    $('sv-time').textContent = seconds(p.ElapsedMs);
    $('sv-errors').textContent = p.Errors ? ` · ${num(p.Errors)} not readable` : '';
    const cur = $('sv-current');
    if (p.Phase === 'duplicates') {
      const done = p.HashDone || 0, tot = p.HashTotal || 0;
      const share = tot > 0 ? Math.floor(done * 100 / tot + 0.5) : 100;
      cur.textContent = `Comparing files for duplicates: ${size(done)} of ${size(tot)} read (${share}%)`;
      return;
    }
    if (p.Current) { cur.textContent = p.Current; cur.title = p.Current; }
    const live = (p.Live || []).slice(0, 25);
    const top = Math.max(1, live.length ? live[0].Size : 1);
    for (let i = 0; i < live.length; i++) {
      const r = liveRow(i), f = live[i];
      r.row.hidden = false;
      r.name.textContent = f.Name || 'Files in this folder';
      r.name.title = r.name.textContent;
      r.fill.style.width = Math.min(100, f.Size * 100 / top) + '%';
      r.sz.textContent = size(f.Size);
    }
    for (let i = live.length; i < liveRows.length; i++) liveRows[i].row.hidden = true;
  }

  async function onDone() {
    if (S.starting) { S.early = { done: true }; return; }
    if (!S.scanning) return;
    S.scanning = false;
    let sum;
    try {
      sum = await call('Summary');
    } catch (e) {
      fail(e);
      setBusy(false);
      show('start');
      return;
    }
    S.summary = sum;
    setBusy(false);
    S.cats = S.exts = S.catAges = null;
    S.sel = null; S.mapFolder = null; S.mapData = null; S.comparison = null;
    S.ticks = null;
    $('whatif-list').textContent = '';
    renderSummary();
    renderTree();
    selectTab('folders');
    show('result');
  }

  function onFailed(text) {
    if (S.starting) { S.early = { done: false, text }; return; }
    if (!S.scanning) return;
    S.scanning = false;
    setBusy(false);
    show(S.summary ? 'result' : 'start');
    toast(text || 'the scan failed', 7000);
  }

  async function restartAdmin() {
    try { await call('RestartAsAdmin'); } catch (e) { fail(e); }
  }

  // ----- summary, notes and the compare box -----
  function figure(value, label, cls) {
    const f = el('div', 'figure');
    const v = el('b', cls, value);
    f.append(v, ' ', el('span', 'muted', label));
    return f;
  }

  function renderSummary() {
    const s = S.summary;
    if (!s) return;
    const r = s.Root;
    const box = $('figures');
    box.textContent = '';
    box.append(
      figure(size(r[S.mode]), S.mode === 'Size' ? 'total' : 'on disk', 'accent'),
      figure(num(r.Files), 'files'),
      figure(num(r.Dirs), 'folders'),
      figure(seconds(s.ElapsedMs), 'scan time'));
    if (S.comparison) {
      const d = r[S.mode] - S.comparison[S.mode];
      box.append(figure(signed(d), `since ${S.comparison.When}`, d < 0 ? 'shrank' : 'grew'));
    }
    box.append(compareBox());
    const line = $('rootline');
    let text = `${s.RootPath} · ${s.FileSystem || 'unknown'}`;
    if (s.FastScan) text += ' · fast scan';
    text += ` · scanned ${s.Finished}`;
    line.textContent = text;
    line.title = s.FastScan
      ? "Read straight from the drive's file table (run as administrator). Changes from the last few seconds may not show yet." : '';

    const notes = $('notes');
    notes.textContent = '';
    const note = (text, warn, tip) => {
      const n = el('span', warn ? 'note warn' : 'note', text);
      if (tip) n.title = tip;
      notes.append(n);
      return n;
    };
    if (s.Cancelled) note('Stopped early: totals are incomplete', true);
    if (s.ErrorCount) {
      const n = note(`${num(s.ErrorCount)} folders could not be read`, true);
      if (!s.Elevated) {
        const a = el('a', 'link', 'run as administrator to include them');
        a.href = '#';
        a.addEventListener('click', ev => { ev.preventDefault(); restartAdmin(); });
        n.append(' · ', a);
      }
    }
    if (s.CloudOnly && s.CloudOnly.Files) {
      note(`${num(s.CloudOnly.Files)} online-only files (${size(s.CloudOnly.Size)}) not stored on this PC`);
    }
    if (s.HardLinks && s.HardLinks.Files) {
      note(`${num(s.HardLinks.Files)} hard links counted once (${size(s.HardLinks.Size)})`, false,
        'Windows stores some files once under several names. Each is counted once.');
    }
    if (s.Links) {
      note(`${num(s.Links)} junctions and links not followed`, false,
        'Shortcut-like folders that point elsewhere. Not followed, so nothing is counted twice.');
    }
    notes.hidden = !notes.childElementCount;

    tabButton('owners').hidden = !s.HasOwners;
    tabButton('dupes').hidden = !s.HasDupes;
    tabButton('problems').hidden = !s.ErrorCount;
    $('x-owners').hidden = !s.HasOwners;
    $('x-duplicates').hidden = !s.HasDupes;
  }

  function compareBox() {
    const sel = el('select', 'compare');
    sel.title = 'Show what changed since an earlier scan of this folder';
    sel.setAttribute('aria-label', 'Compare with an earlier scan');
    const first = el('option', null, 'Compare with an earlier scan…');
    first.value = '';
    sel.append(first);
    if (S.comparison) {
      const o = el('option', null, S.comparison.When);
      o.value = S.comparison.ID;
      o.selected = true;
      sel.append(o);
    }
    sel.hidden = sel.options.length < 2;
    call('Snapshots').then(list => {
      for (const snap of list || []) {
        if (S.comparison && snap.ID === S.comparison.ID) continue;
        const o = el('option', null, `${snap.When} (${size(snap.Size)})`);
        o.value = snap.ID;
        sel.append(o);
      }
      sel.hidden = sel.options.length < 2;
    }, () => { sel.hidden = true; });
    sel.addEventListener('change', async () => {
      try {
        const cmp = await call('Compare', sel.value);
        const sum = await call('Summary');
        S.comparison = sel.value ? cmp : null;
        S.summary = sum;
      } catch (e) {
        fail(e);
        return;
      }
      renderSummary();
      renderTree();
    });
    const wrap = el('div', 'figure compare-wrap');
    wrap.append(sel);
    return wrap;
  }

  // ----- tables: sorting shared by the tree and every panel -----
  // cols: {head, align ('text' | 'right' | 'bar'), key (rec => value), width, cls, text (sorts A-Z first)}
  // A grid of div rows (not a <table>): rows can then skip layout while off screen.
  function makeTable(sortKey, cols, role) {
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
    cols.forEach((c, i) => {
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
          if (cur && cur.col === i) cur.desc = !cur.desc;
          else S.sort[sortKey] = { col: i, desc: !textCol };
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

  function showSortMarks(t) {
    const s = S.sort[t.key];
    t.heads.forEach((h, i) => {
      const on = s && s.col === i;
      h.mark.textContent = on ? (s.desc ? '▼' : '▲') : '';
      h.th.setAttribute('aria-sort', on ? (s.desc ? 'descending' : 'ascending') : 'none');
    });
  }

  function applySort(t) {
    showSortMarks(t);
    const s = S.sort[t.key];
    if (!s || !t.cols[s.col] || !t.cols[s.col].key) return;
    const key = t.cols[s.col].key;
    const rows = Array.from(t.tbody.children);
    const sorted = sortNested(rows, r => key(r.rec), s.desc, r => r.depth || 0);
    t.tbody.append(...sorted);
  }

  function cell(tr, cls, content) {
    const td = el('div', cls ? 'cell ' + cls : 'cell');
    td.setAttribute('role', 'gridcell');
    if (content instanceof Node) td.append(content);
    else if (content !== undefined && content !== null) td.textContent = content;
    tr.append(td);
    return td;
  }

  function row(rec, depth) {
    const tr = el('div', 'row');
    tr.setAttribute('role', 'row');
    tr.rec = rec;
    tr.depth = depth || 0;
    return tr;
  }

  // ----- folder tree -----
  let tree = null;
  const treeHost = $('panel-folders');

  function changeOf(v) {
    if (!S.comparison || !v || v.Kind !== 'folder') return undefined;
    if (!v.HasPrev) return Infinity;
    return v[S.mode] - (S.mode === 'Size' ? v.PrevSize : v.PrevAlloc);
  }

  function treeCols() {
    const cols = [
      { head: 'Name', align: 'text', text: true, cls: 'c-name', key: v => v.Kind === 'folder' ? v.Name : undefined },
      { head: 'Size', align: 'right', width: '92px', key: v => v[S.mode] },
    ];
    if (S.comparison) cols.push({ head: 'Change', align: 'right', width: '104px', key: changeOf });
    cols.push(
      { head: '% of parent', align: 'bar', width: '128px', key: v => v[S.mode] },
      { head: 'Files', align: 'right', width: '88px', key: v => v.Files },
      { head: 'Folders', align: 'right', width: '80px', key: v => v.Kind === 'files' ? undefined : v.Dirs },
      { head: 'Newest file', align: 'right', width: '108px', key: v => v.Newest || undefined });
    return cols;
  }

  function renderTree() {
    const s = S.summary;
    if (!s) return;
    tree = makeTable('folders', treeCols(), 'treegrid');
    tree.table.classList.add('tree');
    tree.table.setAttribute('aria-label', 'Folders');
    treeHost.textContent = '';
    const wrap = el('div', 'table-wrap');
    wrap.append(tree.table);
    treeHost.append(wrap);
    const root = treeRow(s.Root, 0, s.Root[S.mode]);
    root.tabIndex = 0;
    tree.tbody.append(root);
    toggle(root);
  }

  const SKIP = { link: 'link, not followed', cloud: 'online-only, not opened', cancelled: 'not scanned' };

  function treeRow(v, depth, parentSize) {
    const tr = row(v, depth);
    tr.parentSize = parentSize;
    tr.open = false;
    tr.canOpen = v.Kind === 'folder' && v.HasKids && !v.Skipped;
    tr.tabIndex = -1;
    tr.setAttribute('aria-level', String(depth + 1));
    if (tr.canOpen) tr.setAttribute('aria-expanded', 'false');
    if (v.Kind !== 'folder') tr.classList.add('aux');

    const name = el('div', 'nm');
    name.style.paddingLeft = (18 + 18 * depth) + 'px';
    const disc = el('span', 'disc', tr.canOpen ? '▶' : '');
    tr.disc = disc;
    let icon = '📁';
    if (v.Kind === 'files') icon = '📄';
    else if (v.Kind === 'more') icon = '⋯';
    else if (v.Skipped === 'link') icon = '↪';
    const txt = el('span', 'txt', v.Name);
    txt.title = v.Path;
    name.append(disc, el('span', 'ico', icon), txt);
    if (v.Skipped) name.append(el('span', 'skip', SKIP[v.Skipped] || v.Skipped));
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
    if (!tr.canOpen) return;
    if (tr.open) {
      let next = tr.nextElementSibling;
      while (next && next.depth > tr.depth) {
        const after = next.nextElementSibling;
        next.remove();
        next = after;
      }
      tr.open = false;
      tr.disc.textContent = '▶';
      tr.setAttribute('aria-expanded', 'false');
      return;
    }
    tr.open = true;
    tr.disc.textContent = '▼';
    tr.setAttribute('aria-expanded', 'true');
    const t = tree;
    let kids;
    try {
      kids = await call('Children', tr.rec.ID);
    } catch (e) {
      fail(e);
      return;
    }
    // The tree may have been rebuilt or the row closed while the call was out.
    if (t !== tree || !tr.open || !tr.isConnected) return;
    const list = (kids || []).map((v, i) => ({ v, i }));
    list.sort((a, b) => (b.v[S.mode] - a.v[S.mode]) || (a.i - b.i));
    const ps = tr.rec[S.mode];
    const frag = document.createDocumentFragment();
    for (const { v } of list) frag.append(treeRow(v, tr.depth + 1, ps));
    tr.after(frag);
    applySort(tree);
  }

  function selectRow(tr, focus = true) {
    if (!tree) return;
    const v = tr.rec;
    if (v.Kind === 'folder') { S.sel = v.ID; S.mapFolder = null; }
    for (const r of tree.tbody.querySelectorAll('.row.sel')) {
      r.classList.remove('sel'); r.tabIndex = -1; r.setAttribute('aria-selected', 'false');
    }
    tr.classList.add('sel');
    tr.tabIndex = 0;
    tr.setAttribute('aria-selected', 'true');
    if (focus) tr.focus({ preventScroll: true });
  }

  treeHost.addEventListener('click', ev => {
    const tr = ev.target.closest('.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody) return;
    selectRow(tr);
    if (ev.target.closest('.disc')) toggle(tr);
  });
  treeHost.addEventListener('dblclick', ev => {
    const tr = ev.target.closest('.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody || ev.target.closest('.disc')) return;
    toggle(tr);
  });
  treeHost.addEventListener('contextmenu', ev => {
    const tr = ev.target.closest('.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody) return;
    selectRow(tr);
    openCtx(ev, tr.rec.Path, false);
  });
  treeHost.addEventListener('keydown', ev => {
    const tr = ev.target.closest('.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody) return;
    const move = next => {
      ev.preventDefault();
      if (!next) return;
      selectRow(next);
      next.scrollIntoView({ block: 'nearest' });
    };
    switch (ev.key) {
      case 'ArrowDown': move(tr.nextElementSibling); break;
      case 'ArrowUp': move(tr.previousElementSibling); break;
      case 'Enter': ev.preventDefault(); toggle(tr); break;
      case 'ArrowRight': if (tr.canOpen && !tr.open) { ev.preventDefault(); toggle(tr); } break;
      case 'ArrowLeft': if (tr.open) { ev.preventDefault(); toggle(tr); } break;
      default: break;
    }
  });

  // ----- tabs -----
  const tabsEl = $('tabs');
  const tabButton = key => tabsEl.querySelector(`[data-tab="${key}"]`);
  const panelArea = $('panels');

  async function selectTab(key, force = false) {
    const changed = S.tab !== key;
    S.tab = key;
    for (const b of tabsEl.querySelectorAll('[role="tab"]')) {
      const on = b.dataset.tab === key;
      b.setAttribute('aria-selected', on ? 'true' : 'false');
      b.tabIndex = on ? 0 : -1;
      $('panel-' + b.dataset.tab).hidden = !on;
    }
    if (changed) panelArea.scrollTop = 0;
    if (key === 'folders' && !force) return;
    try {
      await renderers[key]();
    } catch (e) {
      fail(e);
    }
  }

  tabsEl.addEventListener('click', ev => {
    const b = ev.target.closest('[role="tab"]');
    if (b && S.summary) selectTab(b.dataset.tab);
  });
  tabsEl.addEventListener('keydown', ev => {
    if (ev.key !== 'ArrowLeft' && ev.key !== 'ArrowRight') return;
    const tabs = Array.from(tabsEl.querySelectorAll('[role="tab"]')).filter(b => !b.hidden);
    const i = tabs.indexOf(document.activeElement);
    if (i < 0) return;
    ev.preventDefault();
    const next = tabs[(i + (ev.key === 'ArrowRight' ? 1 : tabs.length - 1)) % tabs.length];
    next.focus();
    selectTab(next.dataset.tab);
  });

  // ----- map -----
  const mapArea = $('map-area');
  const tip = $('tip');
  let hot = null;

  async function renderMap() {
    const id = S.mapFolder ?? S.sel ?? 0;
    const data = await call('Treemap', id, 3, S.mode === 'Alloc');
    S.mapFolder = id;
    S.mapData = data;
    const p = $('map-path');
    p.textContent = data.Path;
    p.title = data.Path;
    $('map-up').disabled = !(data.ParentID >= 0);
    drawMap();
  }

  function drawMap() {
    if (!S.mapData || $('panel-map').hidden || views.result.hidden) return;
    hideTip();
    draw(mapArea, S.mapData, S.mode, { size });
  }

  function mapZoom(id) {
    if (id === undefined || id === null || id < 0) return;
    S.mapFolder = id;
    renderMap().catch(fail);
  }

  function hideTip() {
    tip.hidden = true;
    if (hot) { hot.classList.remove('hot'); hot = null; }
  }

  mapArea.addEventListener('click', ev => {
    const box = ev.target.closest('.tm-box');
    if (box && box.tmNode.Kind === 'folder') mapZoom(box.tmNode.ID);
  });
  mapArea.addEventListener('contextmenu', ev => {
    const box = ev.target.closest('.tm-box');
    if (box) openCtx(ev, box.tmNode.Path, false);
  });
  mapArea.addEventListener('mousemove', ev => {
    const box = ev.target.closest('.tm-box');
    if (!box) { hideTip(); return; }
    if (box !== hot) {
      if (hot) hot.classList.remove('hot');
      hot = box;
      box.classList.add('hot');
      const n = box.tmNode;
      tip.textContent = '';
      tip.append(el('b', null, n.Name),
        el('div', null, `${size(n[S.mode])} · ${box.tmShare.toFixed(1)}% of this view · ${num(n.Files)} files`));
      if (n.Kind === 'folder') tip.append(el('div', 'tip-path', n.Path));
      tip.hidden = false;
    }
    const w = tip.offsetWidth, h = tip.offsetHeight;
    const x = Math.min(ev.clientX + 14, window.innerWidth - 8 - w);
    let y = ev.clientY + 18;
    if (y + h > window.innerHeight) y = ev.clientY - 10 - h;
    tip.style.left = Math.max(0, x) + 'px';
    tip.style.top = Math.max(0, y) + 'px';
  });
  mapArea.addEventListener('mouseleave', hideTip);
  $('map-up').addEventListener('click', () => { if (S.mapData) mapZoom(S.mapData.ParentID); });

  let resizeTimer = null;
  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(drawMap, 60);
    }).observe(mapArea);
  }
  if (window.matchMedia) {
    const mq = window.matchMedia('(prefers-color-scheme: dark)');
    const redraw = () => drawMap();
    if (mq.addEventListener) mq.addEventListener('change', redraw);
  }

  // ----- analysis panels -----
  function panel(key) {
    const p = $('panel-' + key);
    p.textContent = '';
    return p;
  }
  const hint = text => el('p', 'hint', text);

  function fileCell(path) {
    const w = el('div', 'two-line');
    w.title = path;
    w.append(el('div', 'ell', baseOf(path)), el('div', 'ell sub', dirOf(path)));
    return w;
  }

  function finishTable(p, t) {
    p.append(el('div', 'table-wrap'));
    p.lastChild.append(t.table);
    applySort(t);
  }

  async function renderFiles() {
    const files = (await call('TopFiles')) || [];
    const list = files.map((f, i) => ({ f, i }));
    list.sort((a, b) => (b.f[S.mode] - a.f[S.mode]) || (a.i - b.i));
    const p = panel('files');
    const t = makeTable('files', [
      { head: '#', align: 'right', width: '52px', key: r => r.pos },
      { head: 'File', align: 'text', text: true, key: r => baseOf(r.f.Path) },
      { head: 'Size', align: 'right', width: '92px', key: r => r.f[S.mode] },
      { head: '% of total', align: 'bar', width: '128px', key: r => r.f[S.mode] },
      { head: 'Modified', align: 'right', width: '108px', key: r => r.f.Modified || undefined },
    ]);
    const tot = total();
    const frag = document.createDocumentFragment();
    list.forEach(({ f }, i) => {
      const tr = row({ f, pos: i + 1 });
      tr.ctx = { path: f.Path, isFile: true };
      cell(tr, 'right muted', String(i + 1));
      cell(tr, null, fileCell(f.Path));
      cell(tr, 'right', size(f[S.mode]));
      cell(tr, 'bar', pbar(pct(f[S.mode], tot)));
      cell(tr, 'right', date(f.Modified));
      frag.append(tr);
    });
    t.tbody.append(frag);
    finishTable(p, t);
  }

  function statCols(first, firstKey, extra) {
    return [
      { head: first, align: 'text', key: firstKey },
      { head: 'Size', align: 'right', width: '100px', key: r => r[S.mode] },
      { head: '% of total', align: 'bar', width: '128px', key: r => r[S.mode] },
      { head: 'Files', align: 'right', width: '92px', key: r => r.Files },
      ...(extra || []),
    ];
  }

  function statCells(tr, name, r, tot) {
    cell(tr, null, name);
    cell(tr, 'right', size(r[S.mode]));
    cell(tr, 'bar', pbar(pct(r[S.mode], tot)));
    cell(tr, 'right', num(r.Files));
  }

  const avg = r => r.Files > 0 ? r.Size / r.Files : 0;

  async function renderTypes() {
    if (!S.cats || !S.exts) {
      const [cats, exts] = await Promise.all([call('Categories'), call('Extensions')]);
      S.cats = cats || [];
      S.exts = exts || [];
    }
    const p = panel('types');
    p.append(hint('Click a category to see its extensions.'));
    const t = makeTable('types', statCols('Category', r => r.name, [
      { head: 'Average', align: 'right', width: '92px', key: r => avg(r) },
      { head: 'Largest file', align: 'right', width: '100px', key: r => r.Largest },
    ]));
    const tot = total();
    const fill = (tr, r, name) => {
      statCells(tr, name, r, tot);
      cell(tr, 'right', size(Math.round(avg(r))));
      cell(tr, 'right', size(r.Largest));
    };
    const bySize = (a, b) => b[S.mode] - a[S.mode];
    const cats = S.cats.slice().sort(bySize);
    for (const c of cats) {
      const rec = Object.assign({ name: c.Category }, c);
      const tr = row(rec, 0);
      tr.classList.add('cat');
      tr.tabIndex = 0;
      tr.setAttribute('aria-expanded', 'false');
      const nm = el('span', null);
      const mark = el('span', 'disc', '▸ ');
      nm.append(mark, c.Category);
      fill(tr, rec, nm);
      const flip = () => {
        if (tr.open) {
          let next = tr.nextElementSibling;
          while (next && next.depth > 0) { const a = next.nextElementSibling; next.remove(); next = a; }
          tr.open = false;
          mark.textContent = '▸ ';
          tr.setAttribute('aria-expanded', 'false');
          return;
        }
        tr.open = true;
        mark.textContent = '▾ ';
        tr.setAttribute('aria-expanded', 'true');
        const exts = S.exts.filter(x => x.Category === c.Category).sort(bySize).slice(0, 50);
        const frag = document.createDocumentFragment();
        for (const x of exts) {
          const xr = Object.assign({ name: x.Ext || '(no extension)' }, x);
          const er = row(xr, 1);
          er.classList.add('ext');
          fill(er, xr, xr.name);
          frag.append(er);
        }
        tr.after(frag);
        applySort(t);
      };
      tr.addEventListener('click', flip);
      tr.addEventListener('keydown', ev => {
        if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); flip(); }
      });
      t.tbody.append(tr);
    }
    finishTable(p, t);
  }

  async function renderAge() {
    const ages = (await call('Age')) || [];
    const p = panel('age');
    p.append(hint('By the date files were last changed. Old files are often good candidates for archiving.'));
    const t = makeTable('age', statCols('Last modified', r => r.pos));
    const tot = total();
    ages.forEach((a, i) => {
      const tr = row(Object.assign({ pos: i }, a));
      statCells(tr, a.Label, a, tot);
      t.tbody.append(tr);
    });
    finishTable(p, t);
  }

  async function renderOwners() {
    const owners = (await call('Owners')) || [];
    const p = panel('owners');
    const t = makeTable('owners', statCols('Owner', r => r.Owner));
    const tot = total();
    for (const o of owners) {
      const tr = row(o);
      statCells(tr, o.Owner, o, tot);
      t.tbody.append(tr);
    }
    finishTable(p, t);
  }

  async function renderProblems() {
    const s = S.summary;
    const errs = s.Errors || [];
    const p = panel('problems');
    let text;
    if (s.Elevated) text = `${num(s.ErrorCount)} folders could not be read even as administrator.`;
    else {
      text = `${num(s.ErrorCount)} folders could not be read with your account. Use "Run as administrator" (top right) to include them.`;
      if (s.ErrorCount > errs.length) text += ` The first ${num(errs.length)} are listed.`;
    }
    p.append(hint(text));
    const t = makeTable('problems', [
      { head: 'Folder', align: 'text', key: r => r.Path },
      { head: 'Reason', align: 'text', width: '30%', key: r => r.Err },
    ]);
    for (const e of errs) {
      const tr = row(e);
      tr.ctx = { path: e.Path, isFile: false };
      cell(tr, 'wrap', e.Path);
      cell(tr, null, e.Err);
      t.tbody.append(tr);
    }
    finishTable(p, t);
  }

  async function renderCleanup() {
    const list = (await call('Cleanup')) || [];
    const p = panel('cleanup');
    p.append(hint(`Places where space can usually be freed safely, with ${W.tool} or step that does it. Ferncove Disk Space Analyzer never deletes anything itself.`));
    if (!list.length) {
      p.append(el('p', 'muted', 'Nothing obvious to clean up in this scan.'));
      return;
    }
    const sum = list.reduce((a, s) => a + s.Size, 0);
    const head = el('p', 'cleanup-total');
    head.append('You could free up to ', el('b', 'big', size(sum)), ` in ${list.length} places.`);
    p.append(head);
    for (const s of list) {
      const card = el('section', 'sugg');
      const top = el('div', 'sugg-top');
      const txt = el('div', 'sugg-text');
      txt.append(el('h3', null, s.Title), el('p', 'muted', `${s.Why} ${num(s.Files)} files.`));
      top.append(txt, el('div', 'sugg-size', size(s.Size)));
      card.append(top);
      const how = el('div', 'how');
      how.append(el('b', null, 'How: '), s.How);
      card.append(how);
      const paths = s.Paths || [];
      if (paths.length) {
        const det = el('details');
        det.append(el('summary', null, `Show where (${paths.length}${paths.length >= 25 ? '+' : ''})`));
        const ul = el('ul', 'paths');
        for (const path of paths) {
          const li = el('li', null, path);
          li.ctx = { path, isFile: looksLikeFile(path) };
          ul.append(li);
        }
        det.append(ul);
        card.append(det);
      }
      p.append(card);
    }
  }

  const AGES = [['any time', 0], ['30 days or more', 1], ['90 days or more', 2], ['a year or more', 3], ['5 years or more', 4]];
  const DEFAULT_TICKS = ['Disk images (ISO, VHD)', 'Archives', 'Backup files'];

  async function renderWhatif() {
    if (!S.catAges) S.catAges = (await call('CatAge')) || [];
    const list = $('whatif-list');
    const ticked = new Set(Array.from(list.querySelectorAll('input:checked')).map(i => i.value));
    if (!list.childElementCount) for (const n of DEFAULT_TICKS) ticked.add(n);
    list.textContent = '';
    for (const c of S.catAges) {
      const lab = el('label', 'wi-row');
      const box = el('input');
      box.type = 'checkbox';
      box.value = c.Category;
      box.checked = ticked.has(c.Category);
      const all = (c.Age || []).reduce((a, b) => a + b[S.mode], 0);
      lab.append(box, el('span', 'wi-name', c.Category), el('span', 'muted wi-size', size(all)));
      list.append(lab);
    }
    updateWhatif();
  }

  function updateWhatif() {
    const from = Number($('whatif-age').value) || 0;
    const names = [];
    let bytes = 0, files = 0;
    const boxes = $('whatif-list').querySelectorAll('input');
    boxes.forEach((b, i) => {
      if (!b.checked) return;
      const c = S.catAges[i];
      names.push(c.Category);
      (c.Age || []).forEach((a, k) => { if (k >= from) { bytes += a[S.mode]; files += a.Files; } });
    });
    const p = pct(bytes, total());
    const out = $('whatif-result');
    out.textContent = '';
    const ageText = $('whatif-age').selectedOptions[0].textContent;
    out.append(el('div', 'wi-big', size(bytes)),
      el('div', null, `${num(files)} files · ${p.toFixed(1)}% of this scan`),
      el('div', 'muted', names.length ? `${names.join(', ')}, not changed for ${ageText}.` : 'Pick at least one file type.'),
      pbar(p, 'thin'));
  }

  async function renderDupes() {
    const d = await call('Duplicates');
    if (!d) return;
    const p = panel('dupes');
    let text = `${num(d.Files)} files have at least one identical copy, using ${size(d.Wasted)} of extra space. Right-click a file to show it in ${W.explorer}. `;
    if (d.Skipped) text += `${num(d.Skipped)} files could not be read. `;
    text += 'Only files of 1 MB or more are compared.';
    p.append(hint(text));
    const t = makeTable('dupes', [
      { head: 'Files with the same contents', align: 'text', key: g => (g.Files || [])[0] },
      { head: 'Each', align: 'right', width: '92px', key: g => g.Size },
      { head: 'Copies', align: 'right', width: '76px', key: g => (g.Files || []).length },
      { head: 'Extra space', align: 'right', width: '104px', key: g => g.Size * ((g.Files || []).length - 1) },
    ]);
    const frag = document.createDocumentFragment();
    for (const g of d.Groups || []) {
      const files = g.Files || [];
      const tr = row(g);
      const box = el('div', 'dup-paths');
      files.forEach((f, i) => {
        const line = el('div', i ? 'ell sub' : 'ell', f);
        line.title = f;
        line.ctx = { path: f, isFile: true };
        box.append(line);
      });
      cell(tr, null, box);
      cell(tr, 'right', size(g.Size));
      cell(tr, 'right', String(files.length));
      cell(tr, 'right', size(g.Size * (files.length - 1)));
      frag.append(tr);
    }
    t.tbody.append(frag);
    finishTable(p, t);
  }

  const renderers = {
    folders: async () => renderTree(),
    map: renderMap,
    files: renderFiles,
    types: renderTypes,
    age: renderAge,
    owners: renderOwners,
    problems: renderProblems,
    cleanup: renderCleanup,
    whatif: renderWhatif,
    dupes: renderDupes,
  };

  $('whatif-age').append(...AGES.map(([text, v]) => { const o = el('option', null, text); o.value = String(v); return o; }));
  $('whatif-age').addEventListener('change', updateWhatif);
  $('whatif-list').addEventListener('change', updateWhatif);

  // Right-click targets in the analysis panels sit on rows or path lines (`ctx`).
  panelArea.addEventListener('contextmenu', ev => {
    if (ev.target.closest('#panel-folders, #panel-map')) return;
    for (let n = ev.target; n && n !== panelArea; n = n.parentNode) {
      if (n.ctx) { openCtx(ev, n.ctx.path, n.ctx.isFile); return; }
    }
  });

  // ----- menus -----
  const ctxMenu = $('ctx');
  const exportMenu = $('export-menu');

  function placeMenu(menu, x, y) {
    menu.hidden = false;
    const w = menu.offsetWidth, h = menu.offsetHeight;
    menu.style.left = Math.max(8, Math.min(x, window.innerWidth - 8 - w)) + 'px';
    menu.style.top = Math.max(8, Math.min(y, window.innerHeight - 8 - h)) + 'px';
  }

  function openCtx(ev, path, isFile) {
    ev.preventDefault();
    ev.stopPropagation();
    exportMenu.hidden = true;
    S.ctx = { path, isFile };
    placeMenu(ctxMenu, ev.clientX, ev.clientY);
    ctxMenu.querySelector('button').focus({ preventScroll: true });
  }

  function closeMenus() {
    ctxMenu.hidden = true;
    exportMenu.hidden = true;
    $('export').setAttribute('aria-expanded', 'false');
  }

  async function copyText(text) {
    if (!(S.info && S.info.Browser)) return call('CopyText', text);
    if (navigator.clipboard && window.isSecureContext) {
      try { await navigator.clipboard.writeText(text); return; } catch (e) { /* fall back below */ }
    }
    const ta = el('textarea', 'offscreen');
    ta.value = text;
    document.body.append(ta);
    ta.select();
    const ok = document.execCommand('copy');
    ta.remove();
    if (!ok) throw new Error('the browser did not allow copying');
  }

  $('ctx-show').addEventListener('click', async () => {
    const t = S.ctx;
    closeMenus();
    if (!t) return;
    try { await call('OpenInExplorer', t.path, t.isFile); } catch (e) { fail(e); }
  });
  $('ctx-copy').addEventListener('click', async () => {
    const t = S.ctx;
    closeMenus();
    if (!t) return;
    try { await copyText(t.path); toast('Path copied'); } catch (e) { fail(e); }
  });

  $('export').addEventListener('click', ev => {
    ev.stopPropagation();
    if (!exportMenu.hidden) { closeMenus(); return; }
    ctxMenu.hidden = true;
    exportMenu.hidden = false;
    const r = $('export').getBoundingClientRect();
    exportMenu.style.left = Math.max(8, r.right - exportMenu.offsetWidth) + 'px';
    exportMenu.style.top = (r.bottom + 4) + 'px';
    $('export').setAttribute('aria-expanded', 'true');
    exportMenu.querySelector('button:not([hidden])').focus({ preventScroll: true });
  });
  exportMenu.addEventListener('click', async ev => {
    const b = ev.target.closest('button[data-kind]');
    if (!b) return;
    closeMenus();
    const kind = b.dataset.kind;
    try {
      const path = kind === 'html' ? await call('ExportHTML') : await call('ExportCSV', kind);
      if (path) toast('Saved ' + baseOf(path));
    } catch (e) {
      fail(e);
    }
  });

  document.addEventListener('click', closeMenus);
  document.addEventListener('contextmenu', ev => {
    if (ev.target === pathBox) return;
    ev.preventDefault();
    closeMenus();
  });

  // ----- About -----
  const about = $('about');
  let aboutReturn = null;
  function openAbout() {
    aboutReturn = document.activeElement;
    about.hidden = false;
    $('about-close').focus();
  }
  function closeAbout() {
    about.hidden = true;
    if (aboutReturn && aboutReturn.focus) aboutReturn.focus();
  }
  $('about-btn').addEventListener('click', openAbout);
  $('about-close').addEventListener('click', closeAbout);
  about.addEventListener('keydown', ev => {
    if (ev.key !== 'Tab') return;
    const items = Array.from(about.querySelectorAll('a[href], button'));
    const i = items.indexOf(document.activeElement);
    const next = ev.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i + 1) % items.length;
    ev.preventDefault();
    items[next].focus();
  });
  $('forget').addEventListener('click', async ev => {
    ev.preventDefault();
    if (!window.confirm('Delete all scan summaries Ferncove Disk Space Analyzer has saved on this PC?')) return;
    try { await call('ForgetScans'); } catch (e) { fail(e); return; }
    S.comparison = null;
    toast('Saved scans forgotten');
    if (!S.summary) return;
    try { S.summary = await call('Summary'); } catch (e) { fail(e); return; }
    renderSummary();
    renderTree();
  });

  document.addEventListener('keydown', ev => {
    if (ev.key !== 'Escape') return;
    closeMenus();
    if (!about.hidden) closeAbout();
  });

  // ----- toolbar -----
  $('scan').addEventListener('click', () => startScan());
  $('stop').addEventListener('click', () => { call('CancelScan').catch(fail); });
  pathBox.addEventListener('keydown', ev => {
    if (ev.key === 'Enter') { ev.preventDefault(); startScan(); }
  });
  $('browse').addEventListener('click', async () => {
    let path;
    try { path = await call('PickFolder'); } catch (e) { fail(e); pathBox.focus(); return; }
    if (path) startScan(path);
  });
  $('admin').addEventListener('click', restartAdmin);
  $('mode').addEventListener('change', () => {
    S.mode = $('mode').value === 'Alloc' ? 'Alloc' : 'Size';
    if (!S.summary) return;
    renderSummary();
    selectTab(S.tab, true);
  });

  const remember = $('opt-remember');
  let stored = null;
  try { stored = window.localStorage.getItem('remember'); } catch (e) { stored = null; }
  remember.checked = stored !== '0';
  remember.addEventListener('change', () => {
    try { window.localStorage.setItem('remember', remember.checked ? '1' : '0'); } catch (e) { /* not kept */ }
  });

  $('site').addEventListener('click', ev => {
    ev.preventDefault();
    if (S.info && S.info.Browser) window.open($('site').href, '_blank', 'noopener');
    else call('OpenWebsite').catch(fail);
  });

  // ----- drag and drop: the host reports the dropped path as the "dropped" event -----
  const main = $('main');
  let dragDepth = 0;
  window.addEventListener('dragenter', ev => { ev.preventDefault(); dragDepth++; main.classList.add('dragging'); });
  window.addEventListener('dragover', ev => { ev.preventDefault(); });
  window.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (!dragDepth) main.classList.remove('dragging');
  });
  window.addEventListener('drop', ev => {
    ev.preventDefault();
    dragDepth = 0;
    main.classList.remove('dragging');
    if (S.info && S.info.Browser) toast('A browser does not tell the page where a dropped folder is: type its path instead.');
  });

  // ----- start-up -----
  S.on = {
    progress: onProgress,
    done: () => { onDone(); },
    failed: text => onFailed(text),
    dropped: path => { if (path) startScan(path); },
  };
  const listening = listen(S.on);

  (async () => {
    try {
      await listening;
      const info = await call('Info');
      S.info = info;
      if (info.Platform === 'linux') W = words.linux;
      $('about-version').textContent = info.Version ? ' ' + info.Version : '';
      $('admin').hidden = !!info.Elevated;
      if (info.Browser) $('browse').title = 'A browser cannot open a folder dialog: type the path instead.';
      if (info.StartPath) startScan(info.StartPath);
    } catch (e) {
      fail(e);
    }
    pathBox.placeholder = `Folder or drive to scan, e.g. ${W.example}`;
    $('ctx-show').textContent = W.showIn;
    try {
      renderDrives(await call('Drives'));
    } catch (e) {
      fail(e);
    }
  })();
}
