// @ts-check
// Files in the map: inside a folder's striped files box, every file big enough to be seen gets a
// tile of its own; the rest stay striped. Colouring by file type paints tiles by category.
import { $, el } from './dom.js';
import { S, current, setView, subscribe } from './store.js';
import { call } from './api.js';
import { size, date, shown } from './format.js';
import { squarify } from './treemap.js';

// A file gets its own tile when it would take at least this many pixels each way.
export const MIN_TILE = 6;

// One colour per category, apart from the folder palette's order so that a glance tells them apart.
/** @type {Record<string, string>} */
export const CATEGORY_COLOURS = {
  Videos: '#e11d48',
  Images: '#f59e0b',
  Audio: '#c026d3',
  Documents: '#1a56db',
  Email: '#0891b2',
  Archives: '#7c3aed',
  'Disk images (ISO, VHD)': '#92400e',
  Databases: '#0d9488',
  'Backup files': '#65a30d',
  Logs: '#57534e',
  'Temporary files': '#fb923c',
  'Windows page & hibernation files': '#334155',
  Programs: '#16a34a',
  'Source code': '#db2777',
  Libraries: '#4d7c0f',
  Other: '#94a3b8',
};
/** @type {(category: string | undefined) => string} */
export const colourOf = category => (category && CATEGORY_COLOURS[category]) || CATEGORY_COLOURS.Other;

// The files of a folder that get tiles in a box of `area` pixels standing for `folderSize` bytes:
// those whose share of the box is at least MIN_TILE × MIN_TILE. Links and further hard links are
// counted elsewhere and take no room.
/**
 * @template {{Size: number, Alloc: number, Link?: boolean, HardLink?: boolean}} F
 * @param {F[]} files
 * @param {'Size' | 'Alloc'} key
 * @param {number} folderSize
 * @param {number} area
 * @returns {F[]}
 */
export function tiledFiles(files, key, folderSize, area) {
  if (!(folderSize > 0) || !(area > 0)) return [];
  const least = MIN_TILE * MIN_TILE * folderSize / area;
  return files.filter(f => !f.Link && !f.HardLink && f[key] > 0 && f[key] >= least);
}

// Answers of Files for the shown result, by folder: redrawing the map asks nothing again.
/** @type {{summary: import('./records.js').Summary | null, pages: Map<number, Promise<FileRow[]>>}} */
let cache = { summary: null, pages: new Map() };
/** @param {number} folder */
function firstPage(folder) {
  if (cache.summary !== current()) cache = { summary: current(), pages: new Map() };
  let p = cache.pages.get(folder);
  if (!p) {
    p = call('Files', folder, 0).then(r => r || []);
    p.catch(() => cache.pages.delete(folder));
    cache.pages.set(folder, p);
  }
  return p;
}

// Fills the striped files boxes drawn in `area` with file tiles. `folderOf` names the folder a
// files box belongs to; `hook` receives each tile as the map's boxes do. Resolves once done;
// a redraw meanwhile leaves the old boxes alone.
/** @typedef {import('./records.js').FileRow} FileRow */
/** @typedef {import('./records.js').MapNode} MapNode */
/**
 * @param {HTMLElement} area
 * @param {'Size' | 'Alloc'} key
 * @param {(box: HTMLElement) => {folder: number, files: MapNode} | null} folderOf
 * @param {(box: HTMLElement, node: FileRow, share: number) => void} hook
 */
export async function tileFiles(area, key, folderOf, hook) {
  if (!current()?.HasFiles) return;
  const boxes = Array.from(/** @type {NodeListOf<HTMLElement>} */ (area.querySelectorAll('.tm-files')));
  const top = S.result && S.result.mapData;
  const total = top && top[key] > 0 ? top[key] : 1;
  await Promise.all(boxes.map(async box => {
    const w = box.clientWidth, h = box.clientHeight;
    if (w < MIN_TILE || h < MIN_TILE) return;
    const node = folderOf(box);
    if (!node) return;
    let files;
    try { files = await firstPage(node.folder); } catch (e) { return; }
    if (!box.isConnected) return;
    const own = node.files[key];
    const tiles = tiledFiles(files, key, own, w * h);
    if (!tiles.length) return;
    const rest = own - tiles.reduce((a, f) => a + f[key], 0);
    /** @type {{f: FileRow | null, value: number}[]} */
    const items = tiles.map(f => ({ f, value: f[key] }));
    if (rest > 0) items.push({ f: null, value: rest });
    const frag = document.createDocumentFragment();
    const fill = box.style.backgroundColor;
    for (const p of squarify(items, { x: 0, y: 0, w, h })) {
      const f = p.item.f;
      if (!f) continue;
      const tw = Math.max(0, p.w - 1), th = Math.max(0, p.h - 1);
      if (tw < 2 || th < 2) continue;
      const t = el('div', 'tm-box tm-file');
      t.style.left = p.x + 'px'; t.style.top = p.y + 'px';
      t.style.width = tw + 'px'; t.style.height = th + 'px';
      t.style.backgroundColor = fill;
      t.style.setProperty('--cat', colourOf(f.Category));
      t.dataset.category = f.Category || 'Other';
      const shows = th >= 16 ? tileLabel(tw, size(f[key])) : 'none';
      if (shows !== 'none') {
        const label = el('div', 'tm-label');
        if (shows === 'both') label.append(el('b', null, shown(f.Name)));
        label.append(el('span', null, size(f[key])));
        t.append(label);
      }
      hook(t, f, f[key] * 100 / total);
      frag.append(t);
    }
    const label = box.querySelector(':scope > .tm-label');
    if (label) label.remove();
    box.append(frag);
  }));
  legend(area);
}

// What a tile of width w shows: the name and the size, the size alone, or nothing; text is taken
// at about 7 px a character of the labels' font.
/** @type {(w: number, sizeText: string) => 'both' | 'size' | 'none'} */
export function tileLabel(w, sizeText) {
  const sizeW = sizeText.length * 7 + 8;
  if (w < sizeW) return 'none';
  return w - sizeW >= 40 ? 'both' : 'size';
}

// What a file tile's tooltip says.
/** @type {(f: FileRow, share: number) => HTMLElement[]} */
export function fileTip(f, share) {
  const lines = [el('b', null, shown(f.Name)),
    el('div', null, `${size(f[S.view.mode])} · ${share.toFixed(1)}% of this view · ${f.Category || 'Other'}`)];
  if (f.Newest) lines.push(el('div', null, `Last changed ${date(f.Newest)}`));
  lines.push(el('div', 'tip-path', shown(f.Path)));
  return lines;
}

// The tile clicked: outlined, and named in the map's bar with what a file has. null clears it.
/** @type {(tile: HTMLElement | null, f?: FileRow) => void} */
export function selectTile(tile, f) {
  const was = $('map-area').querySelector('.tm-file.sel');
  if (was) was.classList.remove('sel');
  const line = $('map-file');
  line.textContent = '';
  line.hidden = !tile;
  $('map-hint').hidden = !!tile;
  if (!tile || !f) return;
  tile.classList.add('sel');
  line.title = shown(f.Path);
  line.append(el('b', null, shown(f.Name)),
    ` · ${size(f[S.view.mode])} · ${f.Category || 'Other'}${f.Newest ? ' · last changed ' + date(f.Newest) : ''}`);
}

// "Colour by: folder | file type": the choice is kept across runs.
const colourBy = () => S.view.colourBy;

/** @param {string | undefined} v */
function setColourBy(v) {
  setView({ colourBy: v === 'type' ? 'type' : 'folder' });
  try { window.localStorage.setItem('colourBy', S.view.colourBy); } catch (e) { /* not kept */ }
}

function showColourBy() {
  const byType = colourBy() === 'type';
  $('map-area').classList.toggle('by-type', byType);
  for (const b of /** @type {NodeListOf<HTMLButtonElement>} */ ($('colour-by').querySelectorAll('button'))) {
    b.setAttribute('aria-pressed', b.dataset.by === colourBy() ? 'true' : 'false');
  }
  legend($('map-area'));
}

// The legend of the file-type colours: the categories of the tiles drawn, largest share first.
/** @param {HTMLElement} area */
function legend(area) {
  const box = $('map-legend');
  box.textContent = '';
  box.hidden = colourBy() !== 'type';
  if (box.hidden) return;
  /** @type {Map<string, number>} */
  const shares = new Map();
  for (const t of /** @type {NodeListOf<HTMLElement>} */ (area.querySelectorAll('.tm-file'))) {
    const c = t.dataset.category || 'Other';
    shares.set(c, (shares.get(c) || 0) + t.offsetWidth * t.offsetHeight);
  }
  if (!shares.size) {
    box.append(el('span', 'muted', 'No file here is big enough for a tile of its own: zoom in on a folder.'));
    return;
  }
  for (const [c] of [...shares].sort((a, b) => b[1] - a[1])) {
    const item = el('span', 'legend-item');
    const swatch = el('span', 'swatch');
    swatch.style.backgroundColor = colourOf(c);
    item.append(swatch, c);
    box.append(item);
  }
}

export function initFileTiles() {
  let stored = null;
  try { stored = window.localStorage.getItem('colourBy'); } catch (e) { stored = null; }
  subscribe(['colourBy'], showColourBy);
  setView({ colourBy: stored === 'type' ? 'type' : 'folder' });
  $('colour-by').addEventListener('click', ev => {
    const b = ev.target instanceof Element ? ev.target.closest('button[data-by]') : null;
    if (b instanceof HTMLButtonElement) setColourBy(b.dataset.by);
  });
}
