// @ts-check
// The transport: calls to the back end and its event stream. Nothing else knows either.

// Every answer names the result it was made from (its number "of"; -1 when a new result came
// during the call). The page shows the result of its last Summary; an answer of these operations
// about another result never reaches its caller. When it is of a newer one, the page is told to
// show that (once, however many such answers come).
const OF_RESULT = new Set(['Summary', 'Children', 'Treemap', 'Files', 'LargestFiles', 'Find', 'TopFiles',
  'Categories', 'Extensions', 'Age', 'Owners', 'CatAge', 'Duplicates', 'Cleanup', 'Compare']);
let shownOf = -1;
/** @type {() => Promise<void>} */
let newResult = async () => {};
/** @type {Promise<void> | null} */
let showing = null;

/** @param {() => Promise<void>} show shows the back end's current result */
export function onNewResult(show) { newResult = show; }

// Whether an answer of `op` made from result `of` belongs to the result shown. A Summary makes
// its result the one shown, unless a later Summary answered first.
/** @param {string} op @param {unknown} of */
function current(op, of) {
  if (typeof of !== 'number' || !OF_RESULT.has(op)) return true;
  if (op === 'Summary' && of >= shownOf) { shownOf = of; return true; }
  if (of === shownOf || (shownOf < 0 && op !== 'Summary')) return true;
  if ((of < 0 || of > shownOf) && !showing) showing = newResult().finally(() => { showing = null; });
  return false;
}

/** @typedef {import('./operations.js').Operations} Operations */

/**
 * Calls the back end's operation `op` (operations.js) with its arguments; resolves to its answer.
 * @template {keyof Operations} K
 * @param {K} op
 * @param {Operations[K]['args']} args
 * @returns {Promise<Operations[K]['answer']>}
 */
export async function call(op, ...args) {
  let res;
  try {
    res = await fetch('/api/' + op, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw new Error('the program does not answer');
  }
  let body = null;
  try { body = await res.json(); } catch (e) { body = null; }
  // A summary made while a new result came may be of either: asked again.
  if (op === 'Summary' && body && body.of === -1) return call(op, ...args);
  // Dropped: the page shows another result, and the caller's view goes with it.
  if (body && !current(op, body.of)) return new Promise(() => {});
  if (body && typeof body.error === 'string') throw new Error(body.error);
  if (!res.ok) throw new Error(`${op} failed (HTTP ${res.status})`);
  return body ? body.result : null;
}

// Resolves once the stream is open (or after 3 s), so that a scan started afterwards cannot end
// before the page hears its events.
/**
 * @param {Record<string, (data: any) => void>} handlers each event's handler, given its parsed payload
 * @returns {Promise<void>}
 */
export function listen(handlers) {
  /** @type {EventSource | null} */
  let es = null;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let retry = null;
  /** @type {() => void} */
  let ready = () => {};
  /** @type {Promise<void>} */
  const opened = new Promise(resolve => { ready = resolve; setTimeout(resolve, 3000); });
  const open = () => {
    retry = null;
    const source = new EventSource('/api/events');
    es = source;
    source.addEventListener('open', () => ready());
    for (const [name, fn] of Object.entries(handlers)) {
      source.addEventListener(name, ev => {
        let data = null;
        try { data = JSON.parse(ev.data); } catch (e) { data = null; }
        fn(data);
      });
    }
    source.onerror = () => {
      // EventSource retries by itself unless the stream was closed for good.
      if (source.readyState === 2 && !retry) { source.close(); retry = setTimeout(open, 1000); }
    };
  };
  open();
  return opened;
}
