// @ts-check
// The result's summary: its figures, notes, root line and the compare box.
import { $, el } from './dom.js';
import { S, subscribe, update } from './store.js';
import { call } from './api.js';
import { size, num, seconds, signed, plural, noun, shown, baseOf } from './format.js';
import { fail } from './menus.js';
import { tabButton } from './tabs.js';
import { W } from './words.js';

export async function restartAdmin() {
  try { await call('RestartAsAdmin'); } catch (e) { fail(e); }
}

/** @type {(value: string, label: string, cls?: string) => HTMLDivElement} */
function figure(value, label, cls) {
  const f = el('div', 'figure');
  const v = el('b', cls, value);
  f.append(v, ' ', el('span', 'muted', label));
  return f;
}

// The summary follows the result, its comparison and the measure chosen.
export function initSummary() {
  subscribe(['result', 'summary', 'comparison', 'mode'], renderSummary);
}

function renderSummary() {
  const res = S.result;
  if (!res) return;
  const s = res.summary, cmp = res.comparison;
  const r = s.Root;
  const box = $('figures');
  box.textContent = '';
  box.append(
    figure(size(r[S.view.mode]), S.view.mode === 'Size' ? 'total' : 'on disk', 'accent'),
    figure(num(r.Files), noun(r.Files, 'file', 'files')),
    figure(num(r.Dirs), noun(r.Dirs, 'folder', 'folders')),
    // A scan file of the other tools does not say how long its scan took.
    ...(s.ScanFile && !s.ElapsedMs ? [] : [figure(seconds(s.ElapsedMs), 'scan time')]));
  if (cmp) {
    const d = r[S.view.mode] - cmp[S.view.mode];
    box.append(figure(signed(d), `since ${cmp.When}`, d < 0 ? 'shrank' : 'grew'));
  }
  box.append(compareBox(res));
  const line = $('rootline');
  let text = `${shown(s.RootPath)} · ${s.FileSystem || 'unknown'}`;
  if (s.FastScan) text += ' · fast scan';
  text += ` · scanned ${s.Finished}`;
  if (s.ScanFile) text += ` · opened from ${shown(baseOf(s.ScanFile))}`;
  line.textContent = text;
  line.title = s.FastScan
    ? `Read straight from the drive's file table (${W.runAs}). Changes from the last few seconds may not show yet.`
    : s.ScanFile ? `Opened from ${shown(s.ScanFile)}` : '';

  const notes = $('notes');
  notes.textContent = '';
  /** @type {(text: string, warn: boolean, tip?: string) => HTMLSpanElement} */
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
      const a = el('a', 'link', `${W.runAs} to include them`);
      a.href = '#';
      a.addEventListener('click', ev => { ev.preventDefault(); restartAdmin(); });
      n.append(' · ', a);
    }
  }
  if (s.CloudOnly && s.CloudOnly.Files) {
    note(`${plural(s.CloudOnly.Files, 'online-only file', 'online-only files')} (${size(s.CloudOnly.Size)}) not stored on ${W.pc}`, false);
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

/** @param {import('./store.js').Result} res */
function compareBox(res) {
  const sel = el('select', 'compare');
  sel.title = 'Show what changed since an earlier scan of this folder';
  sel.setAttribute('aria-label', 'Compare with an earlier scan');
  const first = el('option', null, 'Compare with an earlier scan…');
  first.value = '';
  sel.append(first);
  const cmp = res.comparison;
  if (cmp) {
    const o = el('option', null, cmp.When);
    o.value = cmp.ID;
    o.selected = true;
    sel.append(o);
  }
  sel.hidden = sel.options.length < 2;
  // Asked once per result: the list changes only with a new scan or when scans are forgotten.
  const snaps = res.snaps || call('Snapshots');
  update(res, { snaps });
  snaps.then(list => {
    for (const snap of list || []) {
      if (cmp && snap.ID === cmp.ID) continue;
      const o = el('option', null, `${snap.When} (${size(snap.Size)})`);
      o.value = snap.ID;
      sel.append(o);
    }
    sel.hidden = sel.options.length < 2;
  }, () => { sel.hidden = true; });
  sel.addEventListener('change', async () => {
    try {
      const chosen = await call('Compare', sel.value);
      const summary = await call('Summary');
      update(res, { comparison: sel.value ? chosen : null, summary });
    } catch (e) {
      fail(e);
    }
  });
  const wrap = el('div', 'figure compare-wrap');
  wrap.append(sel);
  return wrap;
}
