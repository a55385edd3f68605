// @ts-check
// Opening a scan file from the start view: the window's open dialog, or in a browser a typed path.

/**
 * Wires the start view's "Open scan file…" and returns the function that opens a path.
 * @param {{
 *   call: typeof import('./api.js').call,
 *   follow: (start: () => Promise<boolean>) => Promise<void>,
 *   browser: () => boolean,
 * }} deps
 * @returns {(path: string) => Promise<void>}
 */
export function wireOpenScan({ call, follow, browser }) {
  const button = /** @type {HTMLButtonElement} */ (document.getElementById('open-scan'));
  const form = /** @type {HTMLFormElement} */ (document.getElementById('open-scan-form'));
  const box = /** @type {HTMLInputElement} */ (document.getElementById('open-scan-path'));
  // An empty path has the window ask with its open dialog; its cancel starts nothing.
  /** @param {string} path */
  const open = path => follow(async () => (await call('OpenScanFile', path)) !== '');
  button.addEventListener('click', () => {
    if (!browser()) { open(''); return; }
    // A browser cannot hand the program a file's path: it is typed.
    form.hidden = false;
    box.focus();
  });
  form.addEventListener('submit', ev => {
    ev.preventDefault();
    const path = box.value.trim();
    if (!path) { box.focus(); return; }
    open(path);
  });
  return open;
}
