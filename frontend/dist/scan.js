// @ts-check
// The start and scan views: drives, starting a scan, following its progress, and its end.
import { $, el } from './dom.js';
import { S, set, subscribe, newResult } from './store.js';
import { call } from './api.js';
import { size, num, pct, seconds, plural, noun, shown } from './format.js';
import { toast, fail } from './menus.js';
import { drawMap } from './map.js';

/** @param {'start' | 'scan' | 'result'} name */
export function show(name) {
  for (const k of ['start', 'scan', 'result']) $(k + '-view').hidden = k !== name;
  if (name === 'result' && S.view.tab === 'map') drawMap();
}

// A scan runs, or its result is being fetched: scanning controls wait.
const busy = () => S.phase === 'scanning' || S.phase === 'ending';

function showBusy() {
  const on = busy();
  $('scan').hidden = on;
  $('stop').hidden = !on;
  $('browse').disabled = on;
  $('opt-owners').disabled = on;
  $('opt-dupes').disabled = on;
  $('opt-exclude').disabled = on;
  for (const c of /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('.chip'))) c.disabled = on;
  $('export').disabled = on || !S.result;
}

// The controls follow the phase; a new result shows in the result view.
export function initScan() {
  subscribe(['phase', 'result'], showBusy);
  subscribe(['result'], () => show('result'));
}

// ----- drives -----
/** @param {string} path */
function shortName(path) {
  return /^[A-Za-z]:/.test(path) ? path.slice(0, 2) : path;
}

/** @param {import('./records.js').Drive[] | null} list */
export function renderDrives(list) {
  set({ drives: list || [] });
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
    chip.disabled = busy();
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
/**
 * The exclusion patterns of the "Leave out" box: separated by commas ("\," is a comma of a name),
 * blanks around each dropped.
 * @param {string} text
 * @returns {string[]}
 */
export function excludePatterns(text) {
  return text.split(/(?<!\\),/).map(p => p.trim()).filter(p => p !== '');
}

/** @param {string} [given] the path to scan; none: the path box's */
export async function startScan(given) {
  const pathBox = $('path');
  const path = String(given ?? pathBox.value).trim();
  if (!path) { pathBox.focus(); return; }
  if (S.phase !== 'idle') return;
  pathBox.value = path;
  await follow(async () => {
    await call('StartScan', path, {
      Owners: $('opt-owners').checked, Dupes: $('opt-dupes').checked, Remember: $('opt-remember').checked,
      Exclude: excludePatterns($('opt-exclude').value),
    });
    return true;
  });
}

/**
 * Starts a background job (a scan, or opening a scan file) and follows it.
 * @param {() => Promise<boolean>} start answers false when nothing was started (a dialog was cancelled)
 */
export async function follow(start) {
  if (S.phase !== 'idle') return;
  set({ phase: 'starting', early: null });
  let started;
  try {
    started = await start();
  } catch (e) {
    set({ phase: 'idle', early: null });
    fail(e);
    return;
  }
  if (started) followScan();
  else set({ phase: 'idle', early: null });
}

// Shows the scan view of a running scan. A very short scan may have ended before the page
// learned of it: its end was kept in S.early.
export function followScan() {
  const early = S.early;
  set({ phase: 'scanning', early: null });
  resetScanView();
  show('scan');
  if (early) early.done ? onDone() : onFailed(early.text ?? null);
}

/** @type {{row: HTMLElement, name: HTMLElement, fill: HTMLElement, sz: HTMLElement}[]} */
const liveRows = [];
function resetScanView() {
  $('sv-files').textContent = '0';
  $('sv-bytes').textContent = '0 B';
  $('sv-dirs').textContent = '0';
  $('sv-time').textContent = '0.0 s';
  $('sv-errors').textContent = '';
  $('sv-share').textContent = '';
  // A scan of a whole drive can say how much of its used space it has counted.
  /** @param {string} p */
  const bare = p => p.replace(/[\\/]+$/, '') || p;
  set({ drive: S.drives.find(d => bare(d.Path) === bare($('path').value) && d.Total > d.Free) || null });
  $('sv-current').textContent = '';
  $('sv-current').title = '';
  for (const r of liveRows) r.row.hidden = true;
}

/** @param {number} i */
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
/** @type {(bytes: number, used: number, ms: number) => string} */
function driveShare(bytes, used, ms) {
  const share = Math.min(1, bytes / used);
  let text = `${Math.floor(share * 100)}% of the drive's used space`;
  if (share >= 0.05 && share < 1 && ms > 2000) {
    const left = ms * (1 - share) / share / 1000;
    text += left < 60 ? ' · less than a minute left' : ` · about ${plural(Math.round(left / 60), 'minute', 'minutes')} left`;
  }
  return text;
}

/** @param {import('./records.js').Progress | null} p */
export function onProgress(p) {
  if (S.phase !== 'scanning' || !p) return;
  $('sv-files').textContent = num(p.Files);
  $('sv-files-noun').textContent = noun(p.Files, 'file', 'files');
  $('sv-bytes').textContent = size(p.Bytes);
  $('sv-dirs').textContent = num(p.Dirs);
  $('sv-dirs-noun').textContent = noun(p.Dirs, 'folder', 'folders');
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

export async function onDone() {
  if (S.phase === 'starting') { set({ early: { done: true } }); return; }
  // Every page shows the new result, wherever its scan was started.
  if (S.phase === 'scanning') set({ phase: 'ending' });
  await showResult();
}

// Shows the back end's current result from its summary, in place of the one shown.
export async function showResult() {
  let sum;
  try {
    sum = await call('Summary');
  } catch (e) {
    fail(e);
    set({ phase: 'idle' });
    show('start');
    return;
  }
  newResult(sum);
  set({ phase: 'idle' });
}

/** @param {string | null} text */
export function onFailed(text) {
  if (S.phase === 'starting') { set({ early: { done: false, text } }); return; }
  if (S.phase !== 'scanning') return;
  set({ phase: 'idle' });
  show(S.result ? 'result' : 'start');
  toast(text || 'the scan failed', 7000);
}
