// @ts-check
// The Cleanup tab: cards of places where space can usually be freed.
import { el } from './dom.js';
import { S } from './store.js';
import { call } from './api.js';
import { size, num, plural, shown } from './format.js';
import { panel, hint } from './panel.js';
import { ctxOf } from './menus.js';
import { W } from './words.js';

export async function renderCleanup() {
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
      // The first places are named; the count says how many there are in all.
      const more = s.Places > paths.length ? ` of ${num(s.Places)}` : '';
      det.append(el('summary', null, `Show where (${num(paths.length)}${more})`));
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
