// @ts-check
// The map tab: the treemap of a folder, its breadcrumb, tooltip and keyboard.
import { $, el } from './dom.js';
import { S, update } from './store.js';
import { call } from './api.js';
import { size, shown, plural } from './format.js';
import { draw } from './treemap.js';
import { openCtx, menuOpen, fail, menuTarget } from './menus.js';
import { tileFiles, fileTip, selectTile } from './filetiles.js';

/** @typedef {import('./records.js').MapNode} MapNode */
/** @typedef {import('./records.js').FileRow} FileRow */

// What each drawn box stands for: a box of the map, or a file's tile.
/** @type {WeakMap<Element, {node: MapNode | FileRow, share: number}>} */
const mapBoxes = new WeakMap();
/** @type {HTMLElement | null} the box under the pointer */
let hot = null;
/** @type {(target: EventTarget | null) => {box: HTMLElement, node: MapNode | FileRow, share: number} | null} */
const boxOf = target => {
  const box = target instanceof Element ? target.closest('.tm-box') : null;
  const what = box instanceof HTMLElement ? mapBoxes.get(box) : undefined;
  return box instanceof HTMLElement && what ? { box, ...what } : null;
};

export async function renderMap() {
  const res = S.result;
  if (!res) return;
  const id = res.mapFolder ?? res.sel ?? 0;
  const data = await call('Treemap', id, 3, S.view.mode === 'Alloc');
  if (res !== S.result) return;
  update(res, { mapFolder: id, mapData: data });
  renderCrumbs(data);
  $('map-up').disabled = !(data.ParentID >= 0);
  drawMap();
}

// The map's folder as a breadcrumb: each folder above zooms the map out to it.
/** @param {MapNode} data */
function renderCrumbs(data) {
  const p = $('map-path');
  p.textContent = '';
  p.className = 'map-path crumbs';
  p.title = shown(data.Path);
  p.setAttribute('aria-label', 'Map folder');
  for (const part of data.Trail || []) {
    const b = el('button', null, shown(part.Name));
    b.type = 'button';
    b.title = `Show ${shown(part.Name)} in the map`;
    b.addEventListener('click', () => mapZoom(part.ID));
    p.append(b, el('span', 'sep', '›'));
  }
  const here = el('span', 'here', shown((data.Trail || []).length ? data.Name : data.Path));
  here.setAttribute('aria-current', 'location');
  p.append(here);
}

// Drawings of the map so far: only the last one's file tiles say when they are placed.
let drawings = 0;

export function drawMap() {
  const data = S.result && S.result.mapData;
  if (!data || $('panel-map').hidden || $('result-view').hidden) return;
  hideTip();
  // A redraw (a resize, a new measure) replaces every box: the keyboard's place moves to the new
  // box of the same item.
  const had = boxOf(document.activeElement);
  const keep = had ? `${had.node.Kind}\0${had.node.Path}` : null;
  /** @type {{first: HTMLElement | null, again: HTMLElement | null}} */
  const boxes = { first: null, again: null };
  /** @type {(box: HTMLElement, node: MapNode | FileRow, share: number) => void} */
  const hook = (box, node, share) => {
    mapBoxes.set(box, { node, share });
    box.tabIndex = boxes.first ? -1 : 0;
    if (!boxes.first) boxes.first = box;
    if (keep && !boxes.again && `${node.Kind}\0${node.Path}` === keep) boxes.again = box;
    box.setAttribute('role', 'button');
    box.setAttribute('aria-label', `${shown(node.Name)}, ${size(node[S.view.mode])}`);
  };
  const area = $('map-area');
  draw(area, data, S.view.mode, { size, name: shown, box: hook });
  const { first, again } = boxes;
  if (first && again) {
    first.tabIndex = -1;
    again.tabIndex = 0;
    again.focus();
  }
  selectTile(null);
  // A files box belongs to the folder of the box it is drawn in, or to the map's own folder.
  /** @type {(box: HTMLElement) => {folder: number, files: MapNode} | null} */
  const folderOf = box => {
    const up = box.parentElement && mapBoxes.get(box.parentElement);
    const files = mapBoxes.get(box);
    return files && files.node.Kind === 'files' ? { folder: up ? up.node.ID : data.ID, files: files.node } : null;
  };
  // Busy until the file tiles are placed: they come from the back end after the boxes.
  const mine = ++drawings;
  area.setAttribute('aria-busy', 'true');
  tileFiles(area, S.view.mode, folderOf, hook).catch(fail).finally(() => {
    if (mine === drawings) area.setAttribute('aria-busy', 'false');
  });
}

/** @param {number | undefined} id */
function mapZoom(id) {
  if (id === undefined || id === null || id < 0) return;
  update(S.result, { mapFolder: id });
  renderMap().catch(fail);
}

function hideTip() {
  $('tip').hidden = true;
  if (hot) { hot.classList.remove('hot'); hot = null; }
}

export function initMap() {
  const mapArea = $('map-area');
  const tip = $('tip');

  // Arrow keys walk the boxes in drawing order, Enter zooms in, Backspace zooms out.
  mapArea.addEventListener('keydown', ev => {
    const hit = boxOf(ev.target);
    if (!hit) return;
    const boxes = Array.from(/** @type {NodeListOf<HTMLElement>} */ (mapArea.querySelectorAll('.tm-box')));
    const i = boxes.indexOf(hit.box);
    let next = -1;
    switch (ev.key) {
      case 'ArrowRight': case 'ArrowDown': next = Math.min(boxes.length - 1, i + 1); break;
      case 'ArrowLeft': case 'ArrowUp': next = Math.max(0, i - 1); break;
      case 'Home': next = 0; break;
      case 'End': next = boxes.length - 1; break;
      case 'Enter':
        ev.preventDefault();
        if (hit.node.Kind === 'folder') mapZoom(hit.node.ID);
        else if (hit.node.Kind === 'file') selectTile(hit.box, hit.node);
        return;
      case 'Backspace': ev.preventDefault(); if (S.result && S.result.mapData) mapZoom(S.result.mapData.ParentID); return;
      default: return;
    }
    ev.preventDefault();
    hit.box.tabIndex = -1;
    boxes[next].tabIndex = 0;
    boxes[next].focus();
  });

  mapArea.addEventListener('click', ev => {
    const hit = boxOf(ev.target);
    if (hit && hit.node.Kind === 'folder') mapZoom(hit.node.ID);
    else if (hit && hit.node.Kind === 'file') selectTile(hit.box, hit.node);
  });
  mapArea.addEventListener('contextmenu', ev => {
    const hit = boxOf(menuTarget(ev));
    if (!hit) return;
    hideTip();
    openCtx(ev, hit.node.Path, hit.node.Kind === 'file');
  });
  mapArea.addEventListener('mousemove', ev => {
    const hit = boxOf(ev.target);
    // The tooltip would cover an open menu.
    if (!hit || menuOpen()) { hideTip(); return; }
    const box = hit.box;
    if (box !== hot) {
      if (hot) hot.classList.remove('hot');
      hot = box;
      box.classList.add('hot');
      const n = hit.node;
      tip.textContent = '';
      if (n.Kind === 'file') tip.append(...fileTip(n, hit.share));
      else tip.append(el('b', null, shown(n.Name)),
        el('div', null, `${size(n[S.view.mode])} · ${hit.share.toFixed(1)}% of this view · ${plural(n.Files, 'file', 'files')}`));
      if (n.Kind === 'folder') tip.append(el('div', 'tip-path', shown(n.Path)));
      tip.hidden = false;
    }
    const w = tip.offsetWidth, h = tip.offsetHeight;
    const x = Math.min(ev.clientX + 14, window.innerWidth - 8 - w);
    let y = ev.clientY + 18;
    if (y + h > window.innerHeight) y = ev.clientY - 10 - h;
    tip.style.left = Math.max(0, x) + 'px';
    tip.style.top = Math.max(0, y) + 'px';
  });
  mapArea.addEventListener('mouseleave', hideTip);
  $('map-up').addEventListener('click', () => { if (S.result && S.result.mapData) mapZoom(S.result.mapData.ParentID); });

  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let resizeTimer;
  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(drawMap, 60);
    }).observe(mapArea);
  }
  if (window.matchMedia) {
    const mq = window.matchMedia('(prefers-color-scheme: dark)');
    if (mq.addEventListener) mq.addEventListener('change', () => drawMap());
  }
}
