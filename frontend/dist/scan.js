// @ts-check
// The start and scan views: drives, starting a scan, following its progress, and its end.
import { $, el } from './dom.js';
import { S } from './store.js';
import { call } from './api.js';
import { size, num, pct, seconds, plural, noun, shown } from './format.js';
import { toast, fail } from './menus.js';
import { renderSummary } from './summary.js';
import { renderTree } from './tree.js';
import { drawMap } from './map.js';
import { selectTab } from './tabs.js';
import { resetFind } from './find.js';

export function show(name) {
  for (const k of ['start', 'scan', 'result']) $(k + '-view').hidden = k !== name;
  if (name === 'result' && S.tab === 'map') drawMap();
}

export function setBusy(on) {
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

export function renderDrives(list) {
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
export async function startScan(given) {
  const pathBox = $('path');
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

/**
 * Starts a background job (a scan, or opening a scan file) and follows it.
 * @param {() => Promise<boolean>} start answers false when nothing was started (a dialog was cancelled)
 */
export async function follow(start) {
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
export function followScan() {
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
  S.drive = S.drives.find(d => bare(d.Path) === bare($('path').value) && d.Total > d.Free) || null;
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

export function onProgress(p) {
  if (!S.scanning || !p) return;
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
  if (S.starting) { S.early = { done: true }; return; }
  // Every page shows the new result, wherever its scan was started.
  S.scanning = false;
  await showResult();
}

// Shows the back end's current result from its summary.
export async function showResult() {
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
  resetFind();
  renderSummary();
  renderTree();
  selectTab('folders');
  show('result');
}

export function onFailed(text) {
  if (S.starting) { S.early = { done: false, text }; return; }
  if (!S.scanning) return;
  S.scanning = false;
  setBusy(false);
  show(S.summary ? 'result' : 'start');
  toast(text || 'the scan failed', 7000);
}
