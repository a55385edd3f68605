// @ts-check
// The toolbar's controls, and folders dropped on the window.
import { $ } from './dom.js';
import { S, setView } from './store.js';
import { call } from './api.js';
import { toast, fail } from './menus.js';
import { startScan } from './scan.js';
import { restartAdmin } from './summary.js';

export function initToolbar() {
  const pathBox = $('path');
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
    setView({ mode: $('mode').value === 'Alloc' ? 'Alloc' : 'Size' });
  });

  const remember = $('opt-remember');
  let stored = null;
  try { stored = window.localStorage.getItem('remember'); } catch (e) { stored = null; }
  remember.checked = stored !== '0';
  remember.addEventListener('change', () => {
    try { window.localStorage.setItem('remember', remember.checked ? '1' : '0'); } catch (e) { /* not kept */ }
  });
  // The patterns left out of scans, kept for the next ones.
  const exclude = /** @type {HTMLInputElement} */ ($('opt-exclude'));
  try { exclude.value = window.localStorage.getItem('exclude') ?? ''; } catch (e) { exclude.value = ''; }
  exclude.addEventListener('change', () => {
    try { window.localStorage.setItem('exclude', exclude.value); } catch (e) { /* not kept */ }
  });

  // The host reports a dropped path as the "dropped" event; a browser cannot.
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
}
