// Treemap layout (squarified) and drawing: one positioned element per box, so every box
// takes hover, click and right-click like any other element. The page script drives it.

export const PALETTE = ['#1a56db', '#0d9488', '#f59e0b', '#7c3aed', '#e11d48',
  '#16a34a', '#0284c7', '#ea580c', '#db2777', '#65a30d'];
export const HEADER = 18;
export const PAD = 2;
const DOMINANT = 0.75;
const FILL = [0, 0.62, 0.44, 0.30, 0.20]; // colour share of the fill by depth (1..4)
const OTHER = '#94a3b8';

/** @type {(areas: number[], sum: number, len: number) => number} */
function worst(areas, sum, len) {
  let max = -Infinity, min = Infinity;
  for (const a of areas) { if (a > max) max = a; if (a < min) min = a; }
  const l2 = len * len, s2 = sum * sum;
  return Math.max(l2 * max / s2, s2 / (l2 * min));
}

// Lays items ({value, ...}) out in the rectangle {x, y, w, h}, keeping their order.
// Returns placements {item, x, y, w, h}; items of value 0 or less get none.
/**
 * @typedef {{x: number, y: number, w: number, h: number}} Rect
 * @typedef {import('./records.js').MapNode} MapNode
 */
/**
 * @template {{value: number}} T
 * @param {T[]} items
 * @param {Rect} rect
 * @returns {(Rect & {item: T})[]}
 */
export function squarify(items, rect) {
  /** @type {(Rect & {item: T})[]} */
  const out = [];
  let total = 0;
  for (const it of items) total += it.value > 0 ? it.value : 0;
  if (!(total > 0) || !(rect.w > 0) || !(rect.h > 0)) return out;
  const scale = rect.w * rect.h / total;
  /** @type {{item: T, area: number}[]} */
  const todo = [];
  for (const it of items) if (it.value > 0) todo.push({ item: it, area: it.value * scale });

  let fx = rect.x, fy = rect.y, fw = rect.w, fh = rect.h;
  /** @type {{item: T, area: number}[]} */
  let strip = [];
  /** @type {number[]} */
  let stripAreas = [];
  let stripSum = 0;

  const layStrip = () => {
    if (fw >= fh) {
      const t = stripSum / fh;
      let y = fy;
      for (const s of strip) {
        const h = s.area / t;
        out.push({ item: s.item, x: fx, y, w: t, h });
        y += h;
      }
      fx += t; fw -= t;
    } else {
      const t = stripSum / fw;
      let x = fx;
      for (const s of strip) {
        const w = s.area / t;
        out.push({ item: s.item, x, y: fy, w, h: t });
        x += w;
      }
      fy += t; fh -= t;
    }
    strip = []; stripAreas = []; stripSum = 0;
  };

  let i = 0;
  while (i < todo.length) {
    const c = todo[i];
    const len = Math.min(fw, fh);
    if (strip.length === 0) {
      strip.push(c); stripAreas.push(c.area); stripSum += c.area; i++;
      continue;
    }
    const before = worst(stripAreas, stripSum, len);
    stripAreas.push(c.area);
    const after = worst(stripAreas, stripSum + c.area, len);
    stripAreas.pop();
    if (after <= before) {
      strip.push(c); stripAreas.push(c.area); stripSum += c.area; i++;
    } else {
      layStrip();
    }
  }
  if (strip.length) layStrip();
  return out;
}

/** @type {(text: string) => number[]} an [r, g, b] triple */
function parseColour(text) {
  const t = text.trim().toLowerCase();
  if (t === 'white') return [255, 255, 255];
  const long = /^#([0-9a-f]{6})$/.exec(t);
  if (long) return [0, 2, 4].map(i => parseInt(long[1].slice(i, i + 2), 16));
  const short = /^#([0-9a-f]{3})$/.exec(t);
  if (short) return [0, 1, 2].map(i => parseInt(short[1][i] + short[1][i], 16));
  const m = /^rgba?\(\s*(\d+)[ ,]+(\d+)[ ,]+(\d+)/.exec(t);
  if (m) return [+m[1], +m[2], +m[3]];
  return [255, 255, 255];
}

// The colour `share` parts of hex, the rest of mix (an [r, g, b] triple).
/** @type {(hex: string, mix: number[], share: number) => string} */
export function mixColour(hex, mix, share) {
  const c = parseColour(hex);
  const v = c.map((x, i) => Math.round(x * share + mix[i] * (1 - share)));
  return `rgb(${v[0]}, ${v[1]}, ${v[2]})`;
}

// Room for a name beside the size, below which a label shows the size alone.
const NAME_ROOM = 24;
const LABEL_PAD = 8;

// What a box of width `w` shows: the name and the whole size, the size alone, or nothing
// ("none"); `measure` gives a text's width in pixels.
/** @type {(w: number, sizeText: string, measure: (text: string) => number) => 'both' | 'size' | 'none'} */
export function labelFor(w, sizeText, measure) {
  const sizeW = measure(sizeText) + LABEL_PAD;
  if (w < sizeW) return 'none';
  return w - sizeW - 4 >= NAME_ROOM ? 'both' : 'size';
}

// Text widths in the labels' font, measured once per text.
/** @type {(host: HTMLElement) => (text: string) => number} */
function measurer(host) {
  const ctx = document.createElement('canvas').getContext('2d');
  const cs = getComputedStyle(host);
  /** @type {Map<string, number>} */
  const widths = new Map();
  if (ctx) ctx.font = `11.5px ${cs.fontFamily}`;
  return text => {
    let v = widths.get(text);
    if (v === undefined) {
      v = ctx ? ctx.measureText(text).width : text.length * 7;
      widths.set(text, v);
    }
    return v;
  };
}

// Draws the children of `top` into `host` (a positioned element). `key` is "Size" or "Alloc";
// hooks.size formats a byte count, hooks.name a name for showing, hooks.box receives each box
// with its node and share.
/**
 * @typedef {{size: (bytes: number) => string, name: (name: string) => string,
 *   box: (box: HTMLElement, node: MapNode, share: number) => void}} DrawHooks
 */
/**
 * @param {HTMLElement} host
 * @param {MapNode | null} top
 * @param {'Size' | 'Alloc'} key
 * @param {DrawHooks} hooks
 */
export function draw(host, top, key, hooks) {
  host.textContent = '';
  const measure = measurer(host);
  const W = host.clientWidth, H = host.clientHeight;
  const total = top && top[key] > 0 ? top[key] : 1;
  if (!top || !top.Kids) return;
  const mix = parseColour(getComputedStyle(host).getPropertyValue('--tm-mix') || 'white');
  /** @type {Map<string, string>} */
  const fills = new Map();
  /** @type {(colour: string, depth: number) => string} */
  const fillOf = (colour, depth) => {
    const k = colour + depth;
    let f = fills.get(k);
    if (!f) { f = mixColour(colour, mix, FILL[Math.min(depth, 4)]); fills.set(k, f); }
    return f;
  };
  const otherFill = mixColour(OTHER, mix, 0.38);
  const frag = document.createDocumentFragment();

  // Explicit work list instead of recursion: each entry is one box to draw.
  /** @type {{p: Rect & {item: {node: MapNode, value: number}}, parent: DocumentFragment | HTMLElement, depth: number, colour: string, dominant: boolean}[]} */
  const work = [];
  const first = squarify(top.Kids.map(n => ({ node: n, value: n[key] })), { x: 0, y: 0, w: W, h: H });
  for (let i = first.length - 1; i >= 0; i--) {
    const p = first[i];
    work.push({ p, parent: frag, depth: 1, colour: PALETTE[i % PALETTE.length], dominant: p.item.value >= DOMINANT * total });
  }
  for (let next = work.pop(); next; next = work.pop()) {
    const { p, parent, depth, colour, dominant } = next;
    const node = p.item.node;
    const w = Math.max(0, p.w - 1), h = Math.max(0, p.h - 1);
    if (w < 2 || h < 2) continue;
    const box = document.createElement('div');
    box.className = `tm-box tm-${node.Kind} tm-d${Math.min(depth, 4)}`;
    const st = box.style;
    st.left = p.x + 'px'; st.top = p.y + 'px'; st.width = w + 'px'; st.height = h + 'px';
    st.backgroundColor = node.Kind === 'other' ? otherFill : fillOf(colour, depth);
    hooks.box(box, node, node[key] * 100 / total);
    const open = !!(node.Kids && node.Kids.length) && w > 70 && h > HEADER + 24;
    const sizeText = hooks.size(node[key]);
    const shows = h >= 16 ? labelFor(w, sizeText, measure) : 'none';
    if (shows !== 'none') {
      const label = document.createElement('div');
      label.className = 'tm-label';
      if (shows === 'both') {
        const b = document.createElement('b');
        b.textContent = hooks.name(node.Name);
        label.append(b);
      }
      const s = document.createElement('span');
      s.textContent = sizeText;
      label.append(s);
      box.append(label);
    }
    parent.append(box);
    if (open && node.Kids) {
      const kids = squarify(node.Kids.map(n => ({ node: n, value: n[key] })),
        { x: PAD, y: HEADER, w: w - 2 * PAD, h: h - HEADER - PAD });
      for (let j = kids.length - 1; j >= 0; j--) {
        const c = depth === 1 && dominant ? PALETTE[(j + 1) % PALETTE.length] : colour;
        work.push({ p: kids[j], parent: box, depth: depth + 1, colour: c, dominant: false });
      }
    }
  }
  host.append(frag);
}
