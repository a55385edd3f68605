// @ts-check
// The page's state, in one place: every view reads and changes it here. Tests and benchmarks see
// it as window.fdsa.

export const S = {
  mode: 'Size', summary: null, scanning: false, starting: false, early: null, ctx: null,
  cats: null, exts: null, catAges: null, sel: null, mapFolder: null, mapData: null,
  comparison: null, sort: {}, tab: 'folders', info: null, ticks: null,
  snaps: null, drives: [], drive: null, on: null, ready: false,
  /** @type {Record<string, any>} the tables shown, by their sort key ('folders' is the tree) */
  tables: {},
  /** @type {any} the control that opened the open menu: Escape gives it the focus back */
  menuReturn: null,
  /** @type {any} the map box under the pointer */
  hot: null,
  /** @type {any} the search's last answer: {query, answer, error} */
  found: null,
  /** @type {boolean} a search is out */
  finding: false,
  /** @type {string} the map's colouring: 'folder' or 'type' */
  colourBy: 'folder',
  /** @type {Promise<void>} the map's file tiles of its last drawing, resolved once placed */
  mapTiles: Promise.resolve(),
  /** @type {Promise<void>} the root's rows of the tree's last building, resolved once shown */
  treeRoot: Promise.resolve(),
};

// The shown size of a record in the chosen mode, and the scan's.
export const sizeOf = rec => rec ? rec[S.mode] : 0;
export const total = () => S.summary ? S.summary.Root[S.mode] : 0;
