// @ts-check
// Toasts, the right-click menu and the export menu.
import { $, hit, el } from './dom.js';
import { S } from './store.js';
import { call } from './api.js';
import { shown, baseOf } from './format.js';
import { download } from './download.js';

/** @type {ReturnType<typeof setTimeout> | undefined} */
let toastTimer;
/** @type {(msg: string, ms?: number) => void} */
export function toast(msg, ms = 3500) {
  const t = $('toast');
  t.textContent = String(msg);
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, ms);
}
/** @type {(e: unknown, ms?: number) => void} */
export function fail(e, ms = 6000) {
  toast(errorText(e), ms);
}

/** @type {(e: unknown) => string} an error's message, or what was thrown as text */
export function errorText(e) {
  return e instanceof Error ? e.message : String(e);
}

// What the right-click menu offers for a row or path line of an analysis panel.
/** @type {WeakMap<Node, {path: string, isFile: boolean}>} */
export const ctxOf = new WeakMap();

/** @type {HTMLElement | null} the control that opened the open menu: Escape gives it the focus back */
let menuReturn = null;
/** @type {{path: string, isFile: boolean} | null} what the right-click menu is about */
let menuCtx = null;

export const menuOpen = () => !$('ctx').hidden || !$('export-menu').hidden;

// A right-click menu asked for by the keyboard (the menu key, Shift+F10) is about the focused
// element: WebKitGTK aims that contextmenu event at a point near its bottom, which can be in the
// next row.
let byKey = false;
const focused = () => (document.activeElement && document.activeElement !== document.body ? document.activeElement : null);
/** @type {(ev: Event) => EventTarget | null} */
export const menuTarget = ev => (byKey && focused()) || ev.target;

/** @type {(menu: HTMLElement, x: number, y: number) => void} */
function placeMenu(menu, x, y) {
  menu.hidden = false;
  const w = menu.offsetWidth, h = menu.offsetHeight;
  menu.style.left = Math.max(8, Math.min(x, window.innerWidth - 8 - w)) + 'px';
  menu.style.top = Math.max(8, Math.min(y, window.innerHeight - 8 - h)) + 'px';
}

/** @type {(ev: Event, path: string, isFile: boolean) => void} */
export function openCtx(ev, path, isFile) {
  ev.preventDefault();
  ev.stopPropagation();
  $('export-menu').hidden = true;
  menuReturn = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
    ? document.activeElement : null;
  menuCtx = { path, isFile };
  const ctxMenu = $('ctx');
  const from = byKey && focused();
  if (from) {
    const r = from.getBoundingClientRect();
    placeMenu(ctxMenu, r.left + 24, r.bottom);
  } else if (ev instanceof MouseEvent) placeMenu(ctxMenu, ev.clientX, ev.clientY);
  else placeMenu(ctxMenu, 0, 0);
  const first = ctxMenu.querySelector('button');
  if (first) first.focus({ preventScroll: true });
}

export function closeMenus(refocus = false) {
  const wasOpen = menuOpen();
  $('ctx').hidden = true;
  $('export-menu').hidden = true;
  $('export').setAttribute('aria-expanded', 'false');
  const back = menuReturn;
  if (refocus && wasOpen && back && back.isConnected) back.focus({ preventScroll: true });
  if (wasOpen) menuReturn = null;
}

/** @param {string} text */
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

  // A chosen item gives the focus back to where the menu was opened from, as Escape does.
  $('ctx-show').addEventListener('click', async () => {
    const t = menuCtx;
    closeMenus(true);
    if (!t) return;
    try { await call('OpenInExplorer', t.path, t.isFile); } catch (e) { fail(e); }
  });
  $('ctx-copy').addEventListener('click', async () => {
    const t = menuCtx;
    closeMenus(true);
    if (!t) return;
    try { await copyText(t.path); toast('Path copied'); } catch (e) { fail(e); }
  });

  $('export').addEventListener('click', ev => {
    ev.stopPropagation();
    if (!exportMenu.hidden) { closeMenus(); return; }
    ctxMenu.hidden = true;
    menuReturn = $('export');
    exportMenu.hidden = false;
    const r = $('export').getBoundingClientRect();
    exportMenu.style.left = Math.max(8, r.right - exportMenu.offsetWidth) + 'px';
    exportMenu.style.top = (r.bottom + 4) + 'px';
    $('export').setAttribute('aria-expanded', 'true');
    const first = exportMenu.querySelector(/** @type {'button'} */ ('button:not([hidden])'));
    if (first) first.focus({ preventScroll: true });
  });
  exportMenu.addEventListener('click', async ev => {
    const b = hit(ev, 'button[data-kind]');
    if (!b) return;
    closeMenus();
    const kind = b.dataset.kind || '';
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

  document.addEventListener('keydown', ev => { byKey = ev.key === 'ContextMenu' || (ev.key === 'F10' && ev.shiftKey); }, true);
  document.addEventListener('pointerdown', () => { byKey = false; }, true);
  document.addEventListener('click', () => closeMenus());
  document.addEventListener('contextmenu', ev => {
    if (ev.target === $('path')) return;
    ev.preventDefault();
    closeMenus();
  });
}
