// @ts-check
// The result's tabs: which panel shows, and drawing it when chosen.
import { $, hit } from './dom.js';
import { S, setView, subscribe } from './store.js';
import { rowKeys, repaint } from './grid.js';
import { fail, ctxOf, openCtx, menuTarget } from './menus.js';
import { renderTree } from './tree.js';
import { renderMap } from './map.js';
import { renderFiles } from './tab-files.js';
import { renderTypes } from './tab-types.js';
import { renderAge } from './tab-age.js';
import { renderOwners } from './tab-owners.js';
import { renderProblems } from './tab-problems.js';
import { renderCleanup } from './tab-cleanup.js';
import { renderWhatif } from './tab-whatif.js';
import { renderDupes } from './tab-dupes.js';
import { renderFound } from './find.js';

/** @type {Record<string, () => Promise<void>>} */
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
  found: async () => renderFound(),
};

/** @type {(key: string) => HTMLButtonElement} */
export const tabButton = key => {
  const b = $('tabs').querySelector(`[data-tab="${key}"]`);
  if (!(b instanceof HTMLButtonElement)) throw new Error(`no tab ${key}`);
  return b;
};

/** @type {(key: string, force?: boolean) => Promise<void>} */
export async function selectTab(key, force = false) {
  const changed = S.view.tab !== key;
  setView({ tab: key });
  for (const b of /** @type {NodeListOf<HTMLButtonElement>} */ ($('tabs').querySelectorAll('[role="tab"]'))) {
    const on = b.dataset.tab === key;
    b.setAttribute('aria-selected', on ? 'true' : 'false');
    b.tabIndex = on ? 0 : -1;
    $('panel-' + b.dataset.tab).hidden = !on;
  }
  if (changed) $('panels').scrollTop = 0;
  repaint();
  if (key === 'folders' && !force) return;
  try {
    const render = renderers[key];
    if (render) await render();
  } catch (e) {
    fail(e);
  }
}

export function initTabs() {
  // A new result opens on its folders; another measure draws the tab shown again.
  subscribe(['result'], () => { selectTab('folders'); });
  subscribe(['mode'], () => { if (S.result) selectTab(S.view.tab, true); });

  const tabsEl = $('tabs');
  const panelArea = $('panels');
  tabsEl.addEventListener('click', ev => {
    const b = hit(ev, '[role="tab"]');
    if (b && b.dataset.tab && S.result) selectTab(b.dataset.tab);
  });
  tabsEl.addEventListener('keydown', ev => {
    if (ev.key !== 'ArrowLeft' && ev.key !== 'ArrowRight') return;
    const tabs = Array.from(/** @type {NodeListOf<HTMLButtonElement>} */ (tabsEl.querySelectorAll('[role="tab"]'))).filter(b => !b.hidden);
    const i = tabs.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
    if (i < 0) return;
    ev.preventDefault();
    const next = tabs[(i + (ev.key === 'ArrowRight' ? 1 : tabs.length - 1)) % tabs.length];
    next.focus();
    if (next.dataset.tab) selectTab(next.dataset.tab);
  });

  // The folder tree moves by its own keys; the analysis tables share these.
  rowKeys(panelArea, '#panel-folders');

  // Right-click targets in the analysis panels are rows or path lines known to `ctxOf`.
  panelArea.addEventListener('contextmenu', ev => {
    if (hit(ev, '#panel-folders, #panel-map')) return;
    const from = menuTarget(ev);
    for (let n = from instanceof Node ? from : null; n && n !== panelArea; n = n.parentNode) {
      const t = ctxOf.get(n);
      if (t) { openCtx(ev, t.path, t.isFile); return; }
    }
  });
}
