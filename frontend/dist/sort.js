// @ts-check
// Sorting of table rows: pure functions.

const collator = typeof Intl !== 'undefined'
  ? new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' }) : null;

function hasValue(v) {
  return v !== undefined && v !== null && !(typeof v === 'number' && Number.isNaN(v));
}

// Ascending comparison of two sort values; rows without a value go last (the caller keeps that
// in both directions).
export function compareValues(a, b) {
  if (typeof a === 'string' && typeof b === 'string') {
    return collator ? collator.compare(a, b) : (a < b ? -1 : a > b ? 1 : 0);
  }
  const d = a - b;
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Sorts rows by key(row) keeping nesting by depth(row): blocks headed by a row at the first
// row's depth move together, and each level below is sorted the same way. Stable.
export function sortNested(rows, key, descending, depth) {
  if (rows.length < 2) return rows.slice();
  const cmp = (x, y) => {
    const a = key(x.row), b = key(y.row);
    const ha = hasValue(a), hb = hasValue(b);
    if (!ha || !hb) return ha === hb ? 0 : (ha ? -1 : 1);
    const c = compareValues(a, b);
    return descending ? -c : c;
  };
  const root = { row: null, kids: [] };
  const stack = [{ node: root, depth: -Infinity }];
  for (const row of rows) {
    const d = depth(row);
    while (stack.length > 1 && stack[stack.length - 1].depth >= d) stack.pop();
    const node = { row, kids: [] };
    stack[stack.length - 1].node.kids.push(node);
    stack.push({ node, depth: d });
  }
  const out = [];
  const work = [root];
  while (work.length) {
    const n = work.pop();
    if (n.row) out.push(n.row);
    n.kids.sort(cmp);
    for (let i = n.kids.length - 1; i >= 0; i--) work.push(n.kids[i]);
  }
  return out;
}
