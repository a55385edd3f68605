// @ts-check
// Toasts, the right-click menu and the export menu.
import { $, hit, el } from './dom.js';
import { S } from './store.js';
import { call } from './api.js';
import { shown, baseOf } from './format.js';
import { download } from './download.js';

let toastTimer = null;
export function toast(msg, ms = 3500) {
  const t = $('toast');
  t.textContent = String(msg);
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, ms);
}
export function fail(e, ms = 6000) {
  toast(e && e.message !== undefined ? e.message : String(e), ms);
}

// What the right-click menu offers for a row or path line of an analysis panel.
/** @type {WeakMap<Element, {path: string, isFile: boolean}>} */
export const ctxOf = new WeakMap();

export const menuOpen = () => !$('ctx').hidden || !$('export-menu').hidden;

function placeMenu(menu, x, y) {
  menu.hidden = false;
  const w = menu.offsetWidth, h = menu.offsetHeight;
  menu.style.left = Math.max(8, Math.min(x, window.innerWidth - 8 - w)) + 'px';
  menu.style.top = Math.max(8, Math.min(y, window.innerHeight - 8 - h)) + 'px';
}

export function openCtx(ev, path, isFile) {
  ev.preventDefault();
  ev.stopPropagation();
  $('export-menu').hidden = true;
  S.menuReturn = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
    ? document.activeElement : null;
  S.ctx = { path, isFile };
  const ctxMenu = $('ctx');
  placeMenu(ctxMenu, ev.clientX, ev.clientY);
  ctxMenu.querySelector('button').focus({ preventScroll: true });
}

export function closeMenus(refocus = false) {
  const wasOpen = menuOpen();
  $('ctx').hidden = true;
  $('export-menu').hidden = true;
  $('export').setAttribute('aria-expanded', 'false');
  const back = S.menuReturn;
  if (refocus && wasOpen && back && back.isConnected) back.focus({ preventScroll: true });
  if (wasOpen) S.menuReturn = null;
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

export function initMenus() {
  const ctxMenu = $('ctx');
  const exportMenu = $('export-menu');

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
    S.menuReturn = $('export');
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
      const path = kind === 'html' ? await call('ExportHTML')
        : kind === 'scanfile' ? await call('ExportScanFile') : await call('ExportCSV', kind);
      if (path) toast('Saved ' + shown(baseOf(path)));
    } catch (e) {
      fail(e);
    }
  });

  document.addEventListener('click', () => closeMenus());
  document.addEventListener('contextmenu', ev => {
    if (ev.target === $('path')) return;
    ev.preventDefault();
    closeMenus();
  });
}
