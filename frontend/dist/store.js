// @ts-check
// The page's state, with one owner of its changes: views read it as S and change it only through
// the functions below, and each change tells the views that subscribed to what changed.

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
/** @typedef {'Size' | 'Alloc'} Measure the size shown: the files' own, or their space on disk */

/**
 * Where scanning stands: nothing runs (idle); a scan or a scan file was asked for and the back
 * end has not said yet that it runs (starting); one runs and its progress shows (scanning); it
 * ended and its result is being fetched (ending).
 * @typedef {'idle' | 'starting' | 'scanning' | 'ending'} Phase
 */

/**
 * The result shown and what the page learned about it. A new result replaces it whole, so that
 * nothing asked about the one before stays.
 * @typedef {{
 *   readonly summary: Summary, readonly comparison: SnapInfo | null,
 *   readonly snaps: Promise<SnapInfo[] | null> | null, readonly cats: CatStat[] | null,
 *   readonly exts: ExtStat[] | null, readonly catAges: CatAge[] | null,
 *   readonly sel: number | null, readonly mapFolder: number | null, readonly mapData: MapNode | null,
 *   readonly found: {query: FindQuery, answer: Found | null, error: string | null} | null,
 * }} Result
 */

/**
 * How the user chose to see results: the measure, the tab, each table's sort, the map's colouring.
 * @typedef {{readonly mode: Measure, readonly tab: string,
 *   readonly sort: Readonly<Record<string, {col: string, desc: boolean}>>,
 *   readonly colourBy: 'folder' | 'type'}} View
 */

/**
 * @typedef {{
 *   readonly phase: Phase,
 *   readonly early: {done: boolean, text?: string | null} | null,
 *   readonly info: AppInfo | null, readonly drives: Drive[], readonly drive: Drive | null,
 *   readonly result: Result | null, readonly view: View,
 * }} State
 * early: the end of a scan heard while starting, kept until the scan view follows it;
 * drive: the drive being scanned whole, whose used space the progress is measured against.
 */

/** @typedef {keyof State | keyof Result | keyof View} Topic */

/** @type {State} */
const state = {
  phase: 'idle', early: null, info: null, drives: [], drive: null, result: null,
  view: { mode: 'Size', tab: 'folders', sort: {}, colourBy: 'folder' },
};

// What the views read.
export const S = state;

/** @type {Map<Topic, (() => void)[]>} */
const subscribers = new Map();

/**
 * Calls `fn` after each change of any of `topics`, once however many of them changed.
 * @param {Topic[]} topics
 * @param {() => void} fn
 */
export function subscribe(topics, fn) {
  for (const t of topics) subscribers.set(t, [...(subscribers.get(t) || []), fn]);
}

/** @param {string[]} topics */
function tell(topics) {
  /** @type {Set<() => void>} */
  const called = new Set();
  for (const t of topics) {
    for (const fn of subscribers.get(/** @type {Topic} */ (t)) || []) {
      if (called.has(fn)) continue;
      called.add(fn);
      fn();
    }
  }
}

/** @param {Partial<Omit<State, 'result' | 'view'>>} changes */
export function set(changes) {
  Object.assign(state, changes);
  tell(Object.keys(changes));
}

/**
 * Shows a new result in place of the one before, and of all that was learned about it.
 * @param {Summary} summary
 */
export function newResult(summary) {
  /** @type {Result} */
  const fresh = {
    summary, comparison: null, snaps: null, cats: null, exts: null, catAges: null,
    sel: null, mapFolder: null, mapData: null, found: null,
  };
  Object.assign(state, { result: fresh });
  tell(['result']);
}

/**
 * Changes the result `of`: an answer about a result that is no longer shown changes nothing.
 * @param {Result | null} of
 * @param {Partial<Result>} changes
 */
export function update(of, changes) {
  if (!of || of !== state.result) return;
  Object.assign(of, changes);
  tell(Object.keys(changes));
}

/** @param {Partial<View>} changes */
export function setView(changes) {
  Object.assign(state.view, changes);
  tell(Object.keys(changes));
}

// The scan's size in the chosen mode.
export const total = () => S.result ? S.result.summary.Root[S.view.mode] : 0;

// The summary of the result shown, or null.
export const current = () => S.result ? S.result.summary : null;
