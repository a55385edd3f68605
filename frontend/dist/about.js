// @ts-check
// The About dialog and forgetting saved scans.
import { $ } from './dom.js';
import { S, update } from './store.js';
import { call } from './api.js';
import { toast, fail } from './menus.js';
import { W } from './words.js';

/** @type {Element | null} where the focus was when the dialog opened */
let aboutReturn = null;

export function closeAbout() {
  const about = $('about');
  if (about.hidden) return;
  about.hidden = true;
  if (aboutReturn instanceof HTMLElement) aboutReturn.focus();
}

export function initAbout() {
  const about = $('about');
  $('about-btn').addEventListener('click', () => {
    aboutReturn = document.activeElement;
    about.hidden = false;
    $('about-close').focus();
  });
  $('about-close').addEventListener('click', closeAbout);
  about.addEventListener('keydown', ev => {
    if (ev.key !== 'Tab') return;
    const items = Array.from(about.querySelectorAll(/** @type {'a' | 'button'} */ ('a[href], button')));
    const i = items.findIndex(e => e === document.activeElement);
    const next = ev.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i + 1) % items.length;
    ev.preventDefault();
    items[next].focus();
  });
  $('forget').addEventListener('click', async ev => {
    ev.preventDefault();
    if (!window.confirm(`Delete all scan summaries Ferncove Disk Space Analyzer has saved on ${W.pc}?`)) return;
    try { await call('ForgetScans'); } catch (e) { fail(e); return; }
    toast('Saved scans forgotten');
    const res = S.result;
    if (!res) return;
    try { update(res, { comparison: null, snaps: null, summary: await call('Summary') }); } catch (e) { fail(e); }
  });
  $('site').addEventListener('click', ev => {
    ev.preventDefault();
    if (S.info && S.info.Browser) window.open($('site').href, '_blank', 'noopener');
    else call('OpenWebsite').catch(fail);
  });
}
