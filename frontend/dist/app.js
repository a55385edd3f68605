// @ts-check
// The page's entry: every view, wired to the back end through api.js. The pure functions live in
// format.js and sort.js and are exported here too, for the tests.
import { draw } from './treemap.js';
import { size, num, pct, date, signed, seconds, dirOf, baseOf, plural, shown } from './format.js';
import { sortNested } from './sort.js';
import { call, listen } from './api.js';
import { wireOpenScan } from './scanfile.js';
import { download } from './download.js';

export { size, num, pct, date, signed, seconds, dirOf, baseOf, plural, shown } from './format.js';
export { compareValues, sortNested } from './sort.js';

// ---------- the page ----------

if (typeof document !== 'undefined') boot();

function boot() {
  // Elements of the page by id; each is of the kind index.html gives it.
  /** @type {(id: string) => any} */
  const $ = id => document.getElementById(id);
  // The element an event happened in, or its nearest ancestor matching `sel`.
  /** @type {(ev: Event, sel: string) => any} */
  const hit = (ev, sel) => (ev.target instanceof Element ? ev.target.closest(sel) : null);
  /** @type {(tag: string, cls?: string | null, text?: any) => any} */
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
    snaps: null, drives: [], drive: null, on: null, ready: false,
  };
  /** @type {any} */ (window).fdsa = S; // lets tests and benchmarks look at the page state and its event handlers

  const words = {
    windows: {
      showIn: 'Show in Explorer', explorer: 'Explorer', example: 'C:\\Users', tool: 'the Windows tool', pc: 'this PC',
      links: ['junction and link', 'junctions and links'],
      linksTip: 'Shortcut-like folders that point elsewhere. Not followed, so nothing is counted twice.',
      hardTip: 'Windows stores some files once under several names. Each is counted once.',
    },
    linux: {
      showIn: 'Show in file manager', explorer: 'the file manager', example: '/home', tool: 'the system tool', pc: 'this computer',
      links: ['symbolic link', 'symbolic links'],
      linksTip: 'Links that point elsewhere. Not followed, so nothing is counted twice.',
      hardTip: 'Some files are stored once under several names (hard links). Each is counted once.',
    },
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
    for (const c of /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('.chip'))) c.disabled = on;
    $('export').disabled = on || !S.summary;
  }

  // ----- drives -----
  function shortName(path) {
    return /^[A-Za-z]:/.test(path) ? path.slice(0, 2) : path;
  }
  function renderDrives(list) {
    S.drives = list || [];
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
    await follow(async () => {
      await call('StartScan', path, {
        Owners: $('opt-owners').checked, Dupes: $('opt-dupes').checked, Remember: $('opt-remember').checked,
      });
      return true;
    });
  }

  // Starts a background job (a scan, or opening a scan file) and follows it. `start` answers
  // false when nothing was started (a dialog was cancelled).
  async function follow(start) {
    if (S.scanning || S.starting) return;
    S.starting = true;
    S.early = null;
    let started;
    try {
      started = await start();
    } catch (e) {
      S.starting = false; S.early = null;
      fail(e);
      return;
    }
    S.starting = false;
    if (started) followScan();
    else S.early = null;
  }

  // Shows the scan view of a running scan. A very short scan may have ended before the page
  // learned of it: its end was kept in S.early.
  function followScan() {
    S.scanning = true;
    setBusy(true);
    resetScanView();
    show('scan');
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
    $('sv-share').textContent = '';
    // A scan of a whole drive can say how much of its used space it has counted.
    const bare = p => p.replace(/[\\/]+$/, '') || p;
    S.drive = S.drives.find(d => bare(d.Path) === bare(pathBox.value) && d.Total > d.Free) || null;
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

  // "42% of the drive's used space · about 3 min left", from the pace so far.
  function driveShare(bytes, used, ms) {
    const share = Math.min(1, bytes / used);
    let text = `${Math.floor(share * 100)}% of the drive's used space`;
    if (share >= 0.05 && share < 1 && ms > 2000) {
      const left = ms * (1 - share) / share / 1000;
      text += left < 60 ? ' · less than a minute left' : ` · about ${plural(Math.round(left / 60), 'minute', 'minutes')} left`;
    }
    return text;
  }

  function onProgress(p) {
    if (!S.scanning || !p) return;
    $('sv-files').textContent = num(p.Files);
    $('sv-bytes').textContent = size(p.Bytes);
    $('sv-dirs').textContent = num(p.Dirs);
    $('sv-time').textContent = seconds(p.ElapsedMs);
    $('sv-errors').textContent = p.Errors ? ` · ${num(p.Errors)} not readable` : '';
    $('sv-share').textContent = S.drive && p.Phase !== 'duplicates' ? driveShare(p.Bytes, S.drive.Total - S.drive.Free, p.ElapsedMs) : '';
    const cur = $('sv-current');
    if (p.Phase === 'duplicates') {
      const done = p.HashDone || 0, tot = p.HashTotal || 0;
      const share = tot > 0 ? Math.floor(done * 100 / tot + 0.5) : 100;
      cur.textContent = `Comparing files for duplicates: ${size(done)} of ${size(tot)} read (${share}%)`;
      return;
    }
    if (p.Current) { cur.textContent = shown(p.Current); cur.title = cur.textContent; }
    const live = (p.Live || []).slice(0, 25);
    const top = Math.max(1, live.length ? live[0].Size : 1);
    for (let i = 0; i < live.length; i++) {
      const r = liveRow(i), f = live[i];
      r.row.hidden = false;
      r.name.textContent = f.Name ? shown(f.Name) : 'Files in this folder';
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
    await showResult();
  }

  // Shows the back end's current result from its summary.
  async function showResult() {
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
    S.snaps = null;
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
      ...(s.ScanFile && !s.ElapsedMs ? [] : [figure(seconds(s.ElapsedMs), 'scan time')]));
    if (S.comparison) {
      const d = r[S.mode] - S.comparison[S.mode];
      box.append(figure(signed(d), `since ${S.comparison.When}`, d < 0 ? 'shrank' : 'grew'));
    }
    box.append(compareBox());
    const line = $('rootline');
    let text = `${shown(s.RootPath)} · ${s.FileSystem || 'unknown'}`;
    if (s.FastScan) text += ' · fast scan';
    text += ` · scanned ${s.Finished}`;
    if (s.ScanFile) text += ` · opened from ${shown(baseOf(s.ScanFile))}`;
    line.textContent = text;
    line.title = s.FastScan
      ? "Read straight from the drive's file table (run as administrator). Changes from the last few seconds may not show yet."
      : s.ScanFile ? `Opened from ${shown(s.ScanFile)}` : '';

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
      const n = note(`${plural(s.ErrorCount, 'folder', 'folders')} could not be read`, true);
      if (!s.Elevated) {
        const a = el('a', 'link', 'run as administrator to include them');
        a.href = '#';
        a.addEventListener('click', ev => { ev.preventDefault(); restartAdmin(); });
        n.append(' · ', a);
      }
    }
    if (s.CloudOnly && s.CloudOnly.Files) {
      note(`${plural(s.CloudOnly.Files, 'online-only file', 'online-only files')} (${size(s.CloudOnly.Size)}) not stored on ${W.pc}`);
    }
    if (s.HardLinks && s.HardLinks.Files) {
      note(`${plural(s.HardLinks.Files, 'hard link', 'hard links')} counted once (${size(s.HardLinks.Size)})`, false, W.hardTip);
    }
    if (s.Links) {
      note(`${plural(s.Links, W.links[0], W.links[1])} not followed`, false, W.linksTip);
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
    // Asked once per result: the list changes only with a new scan or when scans are forgotten.
    if (!S.snaps) S.snaps = call('Snapshots');
    S.snaps.then(list => {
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

  function applySort(t) {
    showSortMarks(t);
    const s = S.sort[t.key];
    const col = s && t.cols.find(c => colId(c) === s.col);
    if (!col || !col.key) return;
    const key = col.key;
    const rows = Array.from(t.tbody.children);
    const sorted = sortNested(rows, r => key(R(r).rec), s.desc, r => R(r).depth);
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

  // What each table row stands for, kept beside the element rather than on it.
  /**
   * @typedef {{rec: any, depth: number, open: boolean, canOpen: boolean, disc: any,
   *   parentSize: number, loading: boolean}} RowState
   */
  /** @type {WeakMap<Element, RowState>} */
  const rowState = new WeakMap();
  /** @type {(tr: any) => RowState} */
  const R = tr => /** @type {RowState} */ (rowState.get(tr));

  function row(rec, depth) {
    const tr = el('div', 'row');
    tr.setAttribute('role', 'row');
    rowState.set(tr, { rec, depth: depth || 0, open: false, canOpen: false, disc: null, parentSize: 0, loading: false });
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

  // A column at least `least` pixels wide and wide enough for `widest` in tabular figures.
  function fitWidth(least, widest) {
    return `max(${least}px, calc(${String(widest).length}ch + 18px))`;
  }

  const DEEP = 12; // from this depth a row shows its depth as a figure
  const SKIP = { link: 'link, not followed', cloud: 'online-only, not opened', cancelled: 'not scanned' };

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
    const t = tree;
    let kids;
    try {
      kids = await call('Children', R(tr).rec.ID);
    } catch (e) {
      fail(e);
      return;
    }
    // The tree may have been rebuilt or the row closed while the call was out.
    if (t !== tree || !R(tr).open || !tr.isConnected) return;
    tr.after(kidRows(tr, kids));
    applySort(tree);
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
    const t = tree;
    let kids;
    try {
      kids = await call('Children', R(parent).rec.ID, R(more).rec.Offset);
    } catch (e) {
      R(more).loading = false;
      fail(e);
      return;
    }
    if (t !== tree || !more.isConnected) return;
    const focused = document.activeElement === more;
    const frag = kidRows(parent, kids);
    const first = frag.firstChild;
    more.replaceWith(frag);
    applySort(tree);
    if (focused && first instanceof HTMLElement) selectRow(first);
  }

  const parentRow = new WeakMap();

  function selectRow(tr, focus = true) {
    if (!tree) return;
    const v = R(tr).rec;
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
    const tr = hit(ev, '.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody) return;
    selectRow(tr);
    if (R(tr).rec.Kind === 'more') loadMore(tr);
    else if (hit(ev, '.disc')) toggle(tr);
  });
  treeHost.addEventListener('dblclick', ev => {
    const tr = hit(ev, '.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody || hit(ev, '.disc')) return;
    toggle(tr);
  });
  treeHost.addEventListener('contextmenu', ev => {
    const tr = hit(ev, '.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody) return;
    selectRow(tr);
    openCtx(ev, R(tr).rec.Path, false);
  });
  treeHost.addEventListener('keydown', ev => {
    const tr = hit(ev, '.grid-body > .row');
    if (!tr || !tree || tr.parentNode !== tree.tbody) return;
    const move = next => {
      ev.preventDefault();
      if (!next) return;
      selectRow(next);
      next.scrollIntoView({ block: 'nearest' });
    };
    const rows = tree.tbody.children;
    const page = Math.max(1, Math.floor(treeHost.closest('.panels').clientHeight / (tr.offsetHeight || 27)) - 1);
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

  // ----- tabs -----
  const tabsEl = $('tabs');
  /** @type {(key: string) => any} */
  const tabButton = key => tabsEl.querySelector(`[data-tab="${key}"]`);
  const panelArea = $('panels');

  async function selectTab(key, force = false) {
    const changed = S.tab !== key;
    S.tab = key;
    for (const b of /** @type {NodeListOf<HTMLButtonElement>} */ (tabsEl.querySelectorAll('[role="tab"]'))) {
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
    const b = hit(ev, '[role="tab"]');
    if (b && S.summary) selectTab(b.dataset.tab);
  });
  tabsEl.addEventListener('keydown', ev => {
    if (ev.key !== 'ArrowLeft' && ev.key !== 'ArrowRight') return;
    const tabs = Array.from(/** @type {NodeListOf<HTMLButtonElement>} */ (tabsEl.querySelectorAll('[role="tab"]'))).filter(b => !b.hidden);
    const i = tabs.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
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
    renderCrumbs(data);
    $('map-up').disabled = !(data.ParentID >= 0);
    drawMap();
  }

  // The map's folder as a breadcrumb: each folder above zooms the map out to it.
  function renderCrumbs(data) {
    const p = $('map-path');
    p.textContent = '';
    p.className = 'map-path crumbs';
    p.title = shown(data.Path);
    p.setAttribute('aria-label', 'Map folder');
    for (const part of data.Trail || []) {
      const b = el('button', null, shown(part.Name));
      b.type = 'button';
      b.title = `Show ${shown(part.Name)} in the map`;
      b.addEventListener('click', () => mapZoom(part.ID));
      p.append(b, el('span', 'sep', '›'));
    }
    const here = el('span', 'here', shown((data.Trail || []).length ? data.Name : data.Path));
    here.setAttribute('aria-current', 'location');
    p.append(here);
  }

  function drawMap() {
    if (!S.mapData || $('panel-map').hidden || views.result.hidden) return;
    hideTip();
    let first = true;
    draw(mapArea, S.mapData, S.mode, {
      size,
      name: shown,
      box: (box, node, share) => {
        mapBoxes.set(box, { node, share });
        box.tabIndex = first ? 0 : -1;
        first = false;
        box.setAttribute('role', 'button');
        box.setAttribute('aria-label', `${shown(node.Name)}, ${size(node[S.mode])}`);
      },
    });
  }

  const mapBoxes = new WeakMap();
  const boxOf = target => {
    const box = target instanceof Element ? target.closest('.tm-box') : null;
    return box && mapBoxes.has(box) ? { box, ...mapBoxes.get(box) } : null;
  };

  // Arrow keys walk the boxes in drawing order, Enter zooms in, Backspace zooms out.
  mapArea.addEventListener('keydown', ev => {
    const hit = boxOf(ev.target);
    if (!hit) return;
    const boxes = Array.from(/** @type {NodeListOf<HTMLElement>} */ (mapArea.querySelectorAll('.tm-box')));
    const i = boxes.indexOf(hit.box);
    let next = -1;
    switch (ev.key) {
      case 'ArrowRight': case 'ArrowDown': next = Math.min(boxes.length - 1, i + 1); break;
      case 'ArrowLeft': case 'ArrowUp': next = Math.max(0, i - 1); break;
      case 'Home': next = 0; break;
      case 'End': next = boxes.length - 1; break;
      case 'Enter': ev.preventDefault(); if (hit.node.Kind === 'folder') mapZoom(hit.node.ID); return;
      case 'Backspace': ev.preventDefault(); if (S.mapData) mapZoom(S.mapData.ParentID); return;
      default: return;
    }
    ev.preventDefault();
    hit.box.tabIndex = -1;
    boxes[next].tabIndex = 0;
    boxes[next].focus();
  });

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
    const hit = boxOf(ev.target);
    if (hit && hit.node.Kind === 'folder') mapZoom(hit.node.ID);
  });
  mapArea.addEventListener('contextmenu', ev => {
    const hit = boxOf(ev.target);
    if (hit) openCtx(ev, hit.node.Path, false);
  });
  mapArea.addEventListener('mousemove', ev => {
    const hit = boxOf(ev.target);
    // The tooltip would cover an open menu.
    if (!hit || !ctxMenu.hidden) { hideTip(); return; }
    const box = hit.box;
    if (box !== hot) {
      if (hot) hot.classList.remove('hot');
      hot = box;
      box.classList.add('hot');
      const n = hit.node;
      tip.textContent = '';
      tip.append(el('b', null, shown(n.Name)),
        el('div', null, `${size(n[S.mode])} · ${hit.share.toFixed(1)}% of this view · ${plural(n.Files, 'file', 'files')}`));
      if (n.Kind === 'folder') tip.append(el('div', 'tip-path', shown(n.Path)));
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
  // What the right-click menu offers for a row or path line of an analysis panel.
  /** @type {WeakMap<Element, {path: string, isFile: boolean}>} */
  const ctxOf = new WeakMap();

  function panel(key) {
    const p = $('panel-' + key);
    p.textContent = '';
    return p;
  }
  const hint = text => el('p', 'hint', text);

  function fileCell(path) {
    const w = el('div', 'two-line');
    w.title = shown(path);
    w.append(el('div', 'ell', shown(baseOf(path))), el('div', 'ell sub', shown(dirOf(path))));
    return w;
  }

  function finishTable(p, t) {
    p.append(el('div', 'table-wrap'));
    p.lastChild.append(t.table);
    applySort(t);
    // One row at a time takes the Tab key; arrows move from it.
    const first = t.tbody.firstElementChild;
    for (const r of t.tbody.children) if (r instanceof HTMLElement) r.tabIndex = r === first ? 0 : -1;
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
      ctxOf.set(tr, { path: f.Path, isFile: f.IsFile !== false });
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
        if (R(tr).open) {
          let next = tr.nextElementSibling;
          while (next && R(next).depth > 0) { const a = next.nextElementSibling; next.remove(); next = a; }
          R(tr).open = false;
          mark.textContent = '▸ ';
          tr.setAttribute('aria-expanded', 'false');
          return;
        }
        R(tr).open = true;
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
    if (s.Elevated) text = `${plural(s.ErrorCount, 'folder', 'folders')} could not be read even as administrator.`;
    else {
      text = `${plural(s.ErrorCount, 'folder', 'folders')} could not be read with your account. Use "Run as administrator" (top right) to include them.`;
      if (s.ErrorCount > errs.length) text += ` The first ${num(errs.length)} are listed.`;
    }
    p.append(hint(text));
    const t = makeTable('problems', [
      { head: 'Folder', align: 'text', key: r => r.Path },
      { head: 'Reason', align: 'text', width: '30%', key: r => r.Err },
    ]);
    for (const e of errs) {
      const tr = row(e);
      ctxOf.set(tr, { path: e.Path, isFile: false });
      cell(tr, 'wrap', shown(e.Path));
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
      p.append(el('p', 'hint', 'Nothing obvious to clean up in this scan.'));
      return;
    }
    const sum = list.reduce((a, s) => a + s.Size, 0);
    const head = el('p', 'cleanup-total');
    head.append('You could free up to ', el('b', 'big', size(sum)), ` in ${plural(list.length, 'place', 'places')}.`);
    p.append(head);
    for (const s of list) {
      const card = el('section', 'sugg');
      const top = el('div', 'sugg-top');
      const txt = el('div', 'sugg-text');
      txt.append(el('h3', null, s.Title), el('p', 'muted', `${s.Why} ${plural(s.Files, 'file', 'files')}.`));
      top.append(txt, el('div', 'sugg-size', size(s.Size)));
      card.append(top);
      const how = el('div', 'how');
      how.append(el('b', null, 'How: '), s.How);
      card.append(how);
      const paths = s.Paths || [];
      if (paths.length) {
        const det = el('details');
        const cap = S.info && S.info.MaxPaths ? S.info.MaxPaths : Infinity;
        det.append(el('summary', null, `Show where (${paths.length}${paths.length >= cap ? '+' : ''})`));
        const ul = el('ul', 'paths');
        paths.forEach((path, i) => {
          const li = el('li', null, shown(path));
          ctxOf.set(li, { path, isFile: !!(s.IsFile && s.IsFile[i]) });
          ul.append(li);
        });
        det.append(ul);
        card.append(det);
      }
      p.append(card);
    }
  }

  const AGES = [['any time', 0], ['30 days or more', 1], ['90 days or more', 2], ['a year or more', 3], ['5 years or more', 4]];

  async function renderWhatif() {
    if (!S.catAges) S.catAges = (await call('CatAge')) || [];
    const list = $('whatif-list');
    const ticked = new Set(Array.from(list.querySelectorAll('input:checked')).map(i => i.value));
    if (!list.childElementCount) {
      for (const n of (S.info && S.info.OldCategories) || []) ticked.add(n);
    }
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
      el('div', null, `${plural(files, 'file', 'files')} · ${p.toFixed(1)}% of this scan`),
      el('div', 'muted', names.length ? `${names.join(', ')}, not changed for ${ageText}.` : 'Pick at least one file type.'),
      pbar(p, 'thin'));
  }

  async function renderDupes() {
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
    ]);
    const frag = document.createDocumentFragment();
    for (const g of d.Groups || []) {
      const files = g.Files || [];
      const tr = row(g);
      const box = el('div', 'dup-paths');
      files.forEach((f, i) => {
        const line = el('div', i ? 'ell sub' : 'ell', shown(f));
        line.title = shown(f);
        ctxOf.set(line, { path: f, isFile: g.IsFile !== false });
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

  // Arrow keys, Home and End move between the rows of an analysis table.
  panelArea.addEventListener('keydown', ev => {
    const tr = hit(ev, '.grid-body > .row');
    if (!tr || tr.closest('#panel-folders')) return;
    const body = tr.parentElement;
    let next = null;
    if (ev.key === 'ArrowDown') next = tr.nextElementSibling;
    else if (ev.key === 'ArrowUp') next = tr.previousElementSibling;
    else if (ev.key === 'Home') next = body.firstElementChild;
    else if (ev.key === 'End') next = body.lastElementChild;
    if (!(next instanceof HTMLElement)) return;
    ev.preventDefault();
    tr.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
    next.scrollIntoView({ block: 'nearest' });
  });

  // Right-click targets in the analysis panels are rows or path lines known to `ctxOf`.
  panelArea.addEventListener('contextmenu', ev => {
    if (hit(ev, '#panel-folders, #panel-map')) return;
    for (let n = /** @type {any} */ (ev.target); n && n !== panelArea; n = n.parentNode) {
      const t = ctxOf.get(n);
      if (t) { openCtx(ev, t.path, t.isFile); return; }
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
    hideTip();
    menuReturn = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
      ? document.activeElement : null;
    S.ctx = { path, isFile };
    placeMenu(ctxMenu, ev.clientX, ev.clientY);
    ctxMenu.querySelector('button').focus({ preventScroll: true });
  }

  // The control that opened the open menu: Escape gives it the focus back.
  let menuReturn = null;
  function closeMenus(refocus = false) {
    const wasOpen = !ctxMenu.hidden || !exportMenu.hidden;
    ctxMenu.hidden = true;
    exportMenu.hidden = true;
    $('export').setAttribute('aria-expanded', 'false');
    if (refocus && wasOpen && menuReturn && menuReturn.isConnected) menuReturn.focus({ preventScroll: true });
    if (wasOpen) menuReturn = null;
  }

  // Arrow keys, Home and End move between a menu's items.
  for (const menu of [ctxMenu, exportMenu]) {
    menu.addEventListener('keydown', ev => {
      const items = Array.from(menu.querySelectorAll('button')).filter(b => !b.hidden);
      const i = items.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
      let next = -1;
      if (ev.key === 'ArrowDown') next = (i + 1) % items.length;
      else if (ev.key === 'ArrowUp') next = (i <= 0 ? items.length : i) - 1;
      else if (ev.key === 'Home') next = 0;
      else if (ev.key === 'End') next = items.length - 1;
      else if (ev.key === 'Tab') { ev.preventDefault(); closeMenus(true); return; }
      if (next < 0) return;
      ev.preventDefault();
      items[next].focus();
    });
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
    menuReturn = $('export');
    exportMenu.hidden = false;
    const r = $('export').getBoundingClientRect();
    exportMenu.style.left = Math.max(8, r.right - exportMenu.offsetWidth) + 'px';
    exportMenu.style.top = (r.bottom + 4) + 'px';
    $('export').setAttribute('aria-expanded', 'true');
    exportMenu.querySelector('button:not([hidden])').focus({ preventScroll: true });
  });
  exportMenu.addEventListener('click', async ev => {
    const b = hit(ev, 'button[data-kind]');
    if (!b) return;
    closeMenus();
    const kind = b.dataset.kind;
    try {
      if (S.info && S.info.Browser) {
        toast('Downloading ' + shown(await download(call, kind)));
        return;
      }
      const path = kind === 'html' ? await call('ExportHTML') : await call('ExportCSV', kind);
      if (path) toast('Saved ' + shown(baseOf(path)));
    } catch (e) {
      fail(e);
    }
  });

  document.addEventListener('click', () => closeMenus());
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
    if (!window.confirm(`Delete all scan summaries Ferncove Disk Space Analyzer has saved on ${W.pc}?`)) return;
    try { await call('ForgetScans'); } catch (e) { fail(e); return; }
    S.comparison = null;
    S.snaps = null;
    toast('Saved scans forgotten');
    if (!S.summary) return;
    try { S.summary = await call('Summary'); } catch (e) { fail(e); return; }
    renderSummary();
    renderTree();
  });

  document.addEventListener('keydown', ev => {
    if (ev.key !== 'Escape') return;
    closeMenus(true);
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

  // The page's fixed texts that speak of Windows, in the Linux build's words.
  function linuxWords() {
    $('opt-owners').parentElement.title = 'Totals space per file owner. Slower: the owner of every file is looked up.';
    $('opt-dupes').parentElement.title = 'Compares files of 1 MB or more that share a size by reading them. Files are never changed.';
    $('opt-remember').parentElement.title = 'Keeps a summary of folder sizes on this computer (never sent anywhere) so the next scan of the same folder can show what grew.';
    $('about-counting').textContent = 'Hard-linked files count once, and symbolic links are not followed.';
    $('about-private').textContent = 'No telemetry, no account, nothing is sent anywhere. With “Remember scans” on, folder sizes (not file names) are kept on this computer so later scans can show growth. ';
  }

  const openScan = wireOpenScan({ call, follow, browser: () => !!(S.info && S.info.Browser) });

  // ----- start-up -----
  S.on = {
    progress: onProgress,
    done: () => { onDone(); },
    failed: text => onFailed(text),
    dropped: path => { if (path) startScan(path); },
    droppedScanFile: path => { if (path) openScan(path); },
  };
  const listening = listen(S.on);

  (async () => {
    try {
      await listening;
      // Until Info answers, the end of a scan that was already running is kept for followScan.
      S.starting = true;
      let info;
      try { info = await call('Info'); } finally { S.starting = false; }
      S.info = info;
      if (info.Platform === 'linux') { W = words.linux; linuxWords(); }
      $('about-version').textContent = info.Version ? ' ' + info.Version : '';
      $('admin').hidden = !!info.Elevated;
      if (info.Browser) $('browse').title = 'A browser cannot open a folder dialog: type the path instead.';
      // After a reload the back end still has the result, or its scan is still running.
      if (info.StartPath) startScan(info.StartPath);
      else if (info.Scanning) followScan();
      else if (info.HasResult) await showResult();
      S.early = null;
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
    S.ready = true;
  })();
}
