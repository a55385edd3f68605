// @ts-check
// The What if tab: what ticked file types not changed for a while add up to.
import { $, el, pbar } from './dom.js';
import { S, total, subscribe, update } from './store.js';
import { call } from './api.js';
import { size, plural, pct } from './format.js';

/** @type {[string, number][]} */
const AGES = [['any time', 0], ['30 days or more', 1], ['90 days or more', 2], ['a year or more', 3], ['5 years or more', 4]];

export async function renderWhatif() {
  const res = S.result;
  if (!res) return;
  const catAges = res.catAges || (await call('CatAge')) || [];
  update(res, { catAges });
  const list = $('whatif-list');
  const ticked = new Set(Array.from(list.querySelectorAll(/** @type {'input'} */ ('input:checked'))).map(i => i.value));
  if (!list.childElementCount) {
    for (const n of (S.info && S.info.OldCategories) || []) ticked.add(n);
  }
  list.textContent = '';
  for (const c of catAges) {
    const lab = el('label', 'wi-row');
    const box = el('input');
    box.type = 'checkbox';
    box.value = c.Category;
    box.checked = ticked.has(c.Category);
    const all = (c.Age || []).reduce((a, b) => a + b[S.view.mode], 0);
    lab.append(box, el('span', 'wi-name', c.Category), el('span', 'muted wi-size', size(all)));
    list.append(lab);
  }
  updateWhatif();
}

function updateWhatif() {
  const from = Number($('whatif-age').value) || 0;
  const catAges = (S.result && S.result.catAges) || [];
  /** @type {string[]} */
  const names = [];
  let bytes = 0, files = 0;
  const boxes = $('whatif-list').querySelectorAll('input');
  boxes.forEach((b, i) => {
    if (!b.checked) return;
    const c = catAges[i];
    if (!c) return;
    names.push(c.Category);
    (c.Age || []).forEach((a, k) => { if (k >= from) { bytes += a[S.view.mode]; files += a.Files; } });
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

export function initWhatif() {
  // The categories ticked were of the result before.
  subscribe(['result'], () => { $('whatif-list').textContent = ''; });
  $('whatif-age').append(...AGES.map(([text, v]) => { const o = el('option', null, text); o.value = String(v); return o; }));
  $('whatif-age').addEventListener('change', updateWhatif);
  $('whatif-list').addEventListener('change', updateWhatif);
}
