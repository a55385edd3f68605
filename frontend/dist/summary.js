// @ts-check
// The result's summary: its figures, notes, root line and the compare box.
import { $, el } from './dom.js';
import { S } from './store.js';
import { call } from './api.js';
import { size, num, seconds, signed, plural, noun, shown, baseOf } from './format.js';
import { fail } from './menus.js';
import { tabButton } from './tabs.js';
import { renderTree } from './tree.js';
import { W } from './words.js';

export async function restartAdmin() {
  try { await call('RestartAsAdmin'); } catch (e) { fail(e); }
}

function figure(value, label, cls) {
  const f = el('div', 'figure');
  const v = el('b', cls, value);
  f.append(v, ' ', el('span', 'muted', label));
  return f;
}

export function renderSummary() {
  const s = S.summary;
  if (!s) return;
  const r = s.Root;
  const box = $('figures');
  box.textContent = '';
  box.append(
    figure(size(r[S.mode]), S.mode === 'Size' ? 'total' : 'on disk', 'accent'),
    figure(num(r.Files), noun(r.Files, 'file', 'files')),
    figure(num(r.Dirs), noun(r.Dirs, 'folder', 'folders')),
    // A scan file of the other tools does not say how long its scan took.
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
    ? `Read straight from the drive's file table (${W.runAs}). Changes from the last few seconds may not show yet.`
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
      const a = el('a', 'link', `${W.runAs} to include them`);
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
