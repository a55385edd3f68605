// @ts-check
// The transport: calls to the back end and its event stream. Nothing else knows either.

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
