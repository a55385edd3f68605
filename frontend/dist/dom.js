// @ts-check
// Small helpers for making and finding the page's elements.

// Elements of the page by id; each is of the kind index.html gives it.
/** @type {(id: string) => any} */
export const $ = id => document.getElementById(id);

// The element an event happened in, or its nearest ancestor matching `sel`.
/** @type {(ev: Event, sel: string) => any} */
export const hit = (ev, sel) => (ev.target instanceof Element ? ev.target.closest(sel) : null);

/** @type {(tag: string, cls?: string | null, text?: any) => any} */
export const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
};

// A share bar: the filled part and the share as text.
export function pbar(p, cls) {
  const bar = el('div', cls ? 'pbar ' + cls : 'pbar');
  const fill = el('div', 'fill');
  fill.style.width = Math.max(0, Math.min(100, p)) + '%';
  bar.append(fill, el('span', 'lbl', p.toFixed(1) + '%'));
  return bar;
}
