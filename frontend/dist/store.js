// @ts-check
// The page's state, in one place: every view reads and changes it here. Tests and benchmarks see
// it as window.fdsa.

/** @typedef {import('./records.js').Summary} Summary */
/** @typedef {import('./records.js').AppInfo} AppInfo */
/** @typedef {import('./records.js').Drive} Drive */
/** @typedef {import('./records.js').MapNode} MapNode */
/** @typedef {import('./records.js').SnapInfo} SnapInfo */
/** @typedef {import('./records.js').CatStat} CatStat */
/** @typedef {import('./records.js').ExtStat} ExtStat */
/** @typedef {import('./records.js').CatAge} CatAge */
/** @typedef {import('./records.js').FindQuery} FindQuery */
/** @typedef {import('./records.js').Found} Found */
/** @typedef {import('./records.js').Progress} Progress */
/** @typedef {'Size' | 'Alloc'} Measure the size shown: the files' own, or their space on disk */
/**
 * The back end's events, as the page handles them.
 * @typedef {{progress: (p: Progress | null) => void, done: () => void, failed: (text: string | null) => void,
 *   dropped: (path: string | null) => void, droppedScanFile: (path: string | null) => void}} Handlers
 */

export const S = {
  /** @type {Measure} */
  mode: 'Size',
  /** @type {Summary | null} */
  summary: null,
  scanning: false,
  starting: false,
  /** @type {{done: boolean, text?: string | null} | null} the end of a scan heard before Info answered */
  early: null,
  /** @type {{path: string, isFile: boolean} | null} what the right-click menu is about */
  ctx: null,
  /** @type {CatStat[] | null} */
  cats: null,
  /** @type {ExtStat[] | null} */
  exts: null,
  /** @type {CatAge[] | null} */
  catAges: null,
  /** @type {number | null} the folder selected in the tree */
  sel: null,
  /** @type {number | null} the map's folder */
  mapFolder: null,
  /** @type {MapNode | null} */
  mapData: null,
  /** @type {SnapInfo | null} the saved scan compared with */
  comparison: null,
  /** @type {Record<string, {col: string, desc: boolean}>} each table's chosen sort */
  sort: {},
  tab: 'folders',
  /** @type {AppInfo | null} */
  info: null,
  /** @type {Promise<SnapInfo[] | null> | null} the saved scans of this folder, asked once per result */
  snaps: null,
  /** @type {Drive[]} */
  drives: [],
  /** @type {Drive | null} the drive being scanned whole */
  drive: null,
  /** @type {Handlers | null} */
  on: null,
  ready: false,
  /** @type {Record<string, import('./grid.js').Table<any>>} the tables shown, by their sort key ('folders' is the tree) */
  tables: {},
  /** @type {HTMLElement | null} the control that opened the open menu: Escape gives it the focus back */
  menuReturn: null,
  /** @type {HTMLElement | null} the map box under the pointer */
  hot: null,
  /** @type {{query: FindQuery, answer: Found | null, error: string | null} | null} the search's last answer */
  found: null,
  /** a search is out */
  finding: false,
  /** @type {'folder' | 'type'} the map's colouring */
  colourBy: 'folder',
  /** @type {Promise<void>} the map's file tiles of its last drawing, resolved once placed */
  mapTiles: Promise.resolve(),
  /** @type {Promise<void>} the root's rows of the tree's last building, resolved once shown */
  treeRoot: Promise.resolve(),
};

// The scan's size in the chosen mode.
export const total = () => S.summary ? S.summary.Root[S.mode] : 0;
