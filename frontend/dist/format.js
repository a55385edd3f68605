// @ts-check
// Formatting of sizes, counts, dates and names for the page: pure functions.

const UNITS = ['K', 'M', 'G', 'T', 'P', 'E'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** @param {number} bytes */
export function size(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${Math.trunc(n)} B`;
  let v = n / 1024, u = 0;
  while (v >= 1024 && u < UNITS.length - 1) { v /= 1024; u++; }
  const text = v >= 100 ? String(Math.floor(v + 0.5)) : (Math.floor(v * 10 + 0.5) / 10).toFixed(1);
  return `${text} ${UNITS[u]}B`;
}

/** @param {number} n */
export function num(n) {
  const v = Math.trunc(Number(n) || 0);
  const digits = String(Math.abs(v));
  let out = '';
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? '-' + out : out;
}

/** @type {(part: number, total: number) => number} */
export function pct(part, total) {
  return total > 0 ? part * 100 / total : 0;
}

/** @param {number | undefined} t Unix seconds; 0 or none: no date */
export function date(t) {
  if (!t) return '';
  const d = new Date(t * 1000);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

/** @param {number} delta */
export function signed(delta) {
  if (!delta) return 'no change';
  return (delta > 0 ? '+' : '\u2212') + size(Math.abs(delta));
}

// The word that fits a count: `one` for exactly 1, else `many`.
/** @type {(n: number, one: string, many: string) => string} */
export const noun = (n, one, many) => Math.trunc(Number(n) || 0) === 1 ? one : many;

// "1 file", "2 files": the count grouped, then the word that fits it.
/** @type {(n: number, one: string, many: string) => string} */
export function plural(n, one, many) {
  return `${num(n)} ${noun(n, one, many)}`;
}

// A name as it is safe to show: bidirectional and other control characters become visible
// escapes (so "\u202e" cannot reverse what follows), and leading and trailing blanks show as "␣".
// A byte that is not UTF-8 arrives as a lone surrogate \udc80-\udcff and shows as "\xff".
const HIDDEN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\udc80-\udcff]/gu;
/** @param {string | null | undefined} name */
export function shown(name) {
  const text = String(name ?? '').replace(HIDDEN, c => {
    const v = c.codePointAt(0) ?? 0;
    const short = /** @type {Record<number, string | undefined>} */ ({ 7: 'a', 8: 'b', 9: 't', 10: 'n', 11: 'v', 12: 'f', 13: 'r' })[v];
    if (short) return '\\' + short;
    if (v >= 0xdc80 && v <= 0xdcff) return '\\x' + (v - 0xdc00).toString(16);
    return v < 0x80 ? '\\x' + v.toString(16).padStart(2, '0') : '\\u' + v.toString(16).padStart(4, '0');
  });
  const lead = /^ +/.exec(text), trail = / +$/.exec(text);
  if (!lead && !trail) return text;
  if (lead && lead[0].length === text.length) return '␣'.repeat(text.length);
  const a = lead ? lead[0].length : 0, b = trail ? trail[0].length : 0;
  return '␣'.repeat(a) + text.slice(a, text.length - b) + '␣'.repeat(b);
}

/** @param {number} ms */
export function seconds(ms) {
  return `${((Number(ms) || 0) / 1000).toFixed(1)} s`;
}

// Paths from the back end are Windows paths (backslashes) or, on Linux, start with "/".
/** @param {string} path */
function sepOf(path) {
  return path.startsWith('/') ? '/' : '\\';
}

/** @param {string} path */
export function dirOf(path) {
  const i = path.lastIndexOf(sepOf(path));
  return i > 0 ? path.slice(0, i) : path;
}

/** @param {string} path */
export function baseOf(path) {
  const i = path.lastIndexOf(sepOf(path));
  return i >= 0 ? path.slice(i + 1) : path;
}
