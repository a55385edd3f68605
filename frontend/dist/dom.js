// @ts-check
// Small helpers for making and finding the page's elements.

/**
 * The elements of index.html that are more than an HTMLElement, by id.
 * @typedef {{
 *   path: HTMLInputElement, 'opt-owners': HTMLInputElement, 'opt-dupes': HTMLInputElement, 'opt-exclude': HTMLInputElement,
 *   'opt-remember': HTMLInputElement, 'open-scan-path': HTMLInputElement, find: HTMLInputElement,
 *   mode: HTMLSelectElement, 'whatif-age': HTMLSelectElement, 'find-cat': HTMLSelectElement,
 *   'find-min': HTMLSelectElement, 'find-before': HTMLSelectElement,
 *   admin: HTMLButtonElement, 'about-btn': HTMLButtonElement, browse: HTMLButtonElement,
 *   scan: HTMLButtonElement, stop: HTMLButtonElement, export: HTMLButtonElement,
 *   'open-scan': HTMLButtonElement, 'map-up': HTMLButtonElement, 'ctx-show': HTMLButtonElement,
 *   'ctx-copy': HTMLButtonElement, 'x-owners': HTMLButtonElement, 'x-duplicates': HTMLButtonElement,
 *   'about-close': HTMLButtonElement, 'open-scan-form': HTMLFormElement, site: HTMLAnchorElement,
 *   forget: HTMLAnchorElement,
 * }} Ids
 */

/**
 * An element of the page by id, of the kind index.html gives it.
 * @template {string} K
 * @param {K} id
 * @returns {K extends keyof Ids ? Ids[K] : HTMLElement}
 */
export function $(id) {
  const e = document.getElementById(id);
  if (!e) throw new Error(`the page has no element #${id}`);
  return /** @type {any} */ (e);
}

// The element an event happened in, or its nearest ancestor matching `sel`.
/** @type {(ev: Event, sel: string) => HTMLElement | null} */
export const hit = (ev, sel) => (ev.target instanceof Element ? ev.target.closest(sel) : null);

/**
 * A new element with its class and text.
 * @template {keyof HTMLElementTagNameMap} K
 * @param {K} tag
 * @param {string | null} [cls]
 * @param {string | number | null} [text]
 * @returns {HTMLElementTagNameMap[K]}
 */
export function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

// A share bar: the filled part and the share as text.
/** @type {(p: number, cls?: string) => HTMLDivElement} */
export function pbar(p, cls) {
  const bar = el('div', cls ? 'pbar ' + cls : 'pbar');
  const fill = el('div', 'fill');
  fill.style.width = Math.max(0, Math.min(100, p)) + '%';
  bar.append(fill, el('span', 'lbl', p.toFixed(1) + '%'));
  return bar;
}
