// @ts-check
// Sorting of table rows: pure functions.

const collator = typeof Intl !== 'undefined'
  ? new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' }) : null;

/** @typedef {string | number | null | undefined} SortValue a row's value in a column; none sorts last */

/** @param {SortValue} v */
function hasValue(v) {
  return v !== undefined && v !== null && !(typeof v === 'number' && Number.isNaN(v));
}

// Ascending comparison of two sort values; rows without a value go last (the caller keeps that
// in both directions).
/** @type {(a: SortValue, b: SortValue) => number} */
export function compareValues(a, b) {
  if (typeof a === 'string' && typeof b === 'string') {
    return collator ? collator.compare(a, b) : (a < b ? -1 : a > b ? 1 : 0);
  }
  const d = Number(a) - Number(b);
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Ascending comparison of two rows' keys as sortNested orders them: rows without a value last.
/**
 * @template R
 * @param {(row: R) => SortValue} key
 * @param {boolean} descending
 * @returns {(x: R, y: R) => number}
 */
function rowOrder(key, descending) {
  return (x, y) => {
    const a = key(x), b = key(y);
    const ha = hasValue(a), hb = hasValue(b);
    if (!ha || !hb) return ha === hb ? 0 : (ha ? -1 : 1);
    const c = compareValues(a, b);
    return descending ? -c : c;
  };
}

// Sorts rows by key(row) keeping nesting by depth(row): blocks headed by a row at the first
// row's depth move together, and each level below is sorted the same way. Stable.
/**
 * @template R
 * @param {R[]} rows
 * @param {(row: R) => SortValue} key
 * @param {boolean} descending
 * @param {(row: R) => number} depth
 * @returns {R[]}
 */
export function sortNested(rows, key, descending, depth) {
  if (rows.length < 2) return rows.slice();
  const order = rowOrder(key, descending);
  /** @typedef {{row: R | null, kids: Block[]}} Block */
  /** @type {(x: Block, y: Block) => number} */
  const cmp = (x, y) => order(/** @type {R} */ (x.row), /** @type {R} */ (y.row));
  /** @type {Block} */
  const root = { row: null, kids: [] };
  const stack = [{ node: root, depth: -Infinity }];
  for (const row of rows) {
    const d = depth(row);
    while (stack.length > 1 && stack[stack.length - 1].depth >= d) stack.pop();
    /** @type {Block} */
    const node = { row, kids: [] };
    stack[stack.length - 1].node.kids.push(node);
    stack.push({ node, depth: d });
  }
  /** @type {R[]} */
  const out = [];
  const work = [root];
  for (let n = work.pop(); n; n = work.pop()) {
    if (n.row) out.push(n.row);
    n.kids.sort(cmp);
    for (let i = n.kids.length - 1; i >= 0; i--) work.push(n.kids[i]);
  }
  return out;
}

// What sortNested(rows.concat(fresh)) gives, for `rows` and `fresh` each in sortNested's order
// already: the two merged in one pass, blocks headed by a row at the first row's depth moving
// whole, and on equal keys the rows of `rows` first. A page of rows added to many costs the many
// once, not a sort.
/**
 * @template R
 * @param {R[]} rows
 * @param {R[]} fresh
 * @param {(row: R) => SortValue} key
 * @param {boolean} descending
 * @param {(row: R) => number} depth
 * @returns {R[]}
 */
export function mergeNested(rows, fresh, key, descending, depth) {
  if (!rows.length || !fresh.length) return rows.concat(fresh);
  const top = Math.min(depth(rows[0]), depth(fresh[0]));
  const order = rowOrder(key, descending);
  /** @type {R[]} */
  const out = [];
  let i = 0, j = 0;
  // Copies the block that begins at list[k] and returns the index after it.
  /** @type {(list: R[], k: number) => number} */
  const take = (list, k) => {
    do out.push(list[k++]); while (k < list.length && depth(list[k]) > top);
    return k;
  };
  while (i < rows.length && j < fresh.length) {
    if (order(fresh[j], rows[i]) < 0) j = take(fresh, j);
    else i = take(rows, i);
  }
  while (i < rows.length) out.push(rows[i++]);
  while (j < fresh.length) out.push(fresh[j++]);
  return out;
}
