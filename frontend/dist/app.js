// @ts-check
// The page's entry: wires the views to each other and to the back end's events, then asks the
// back end what it holds. The pure functions are exported here too, for the tests.
import { $ } from './dom.js';
import { S, set } from './store.js';
import { call, listen, onNewResult } from './api.js';
import { W, speakLinux } from './words.js';
import { initMenus, closeMenus, fail } from './menus.js';
import { initTree } from './tree.js';
import { initMap } from './map.js';
import { initTabs } from './tabs.js';
import { initGrids } from './grid.js';
import { initWhatif } from './tab-whatif.js';
import { initAbout, closeAbout } from './about.js';
import { initToolbar } from './toolbar.js';
import { initFind } from './find.js';
import { initFileTiles } from './filetiles.js';
import { startScan, follow, followScan, showResult, onProgress, onDone, onFailed, renderDrives, initScan } from './scan.js';
import { initSummary } from './summary.js';
import { wireOpenScan } from './scanfile.js';

export { size, num, pct, date, signed, seconds, dirOf, baseOf, plural, shown } from './format.js';
export { compareValues, mergeNested, sortNested } from './sort.js';

if (typeof document !== 'undefined') boot();

function boot() {
  initMenus();
  initSummary();
  initTree();
  initMap();
  initTabs();
  initGrids($('panels'));
  initWhatif();
  initAbout();
  initToolbar();
  initFind();
  initFileTiles();
  // Last: the views above have drawn a new result before it shows.
  initScan();
  document.addEventListener('keydown', ev => {
    if (ev.key !== 'Escape') return;
    closeMenus(true);
    closeAbout();
  });

  const openScan = wireOpenScan({ call, follow, browser: () => !!(S.info && S.info.Browser) });

  /**
   * The back end's events.
   * @type {{progress: (p: import('./records.js').Progress | null) => void, done: () => void,
   *   failed: (text: string | null) => void, dropped: (path: string | null) => void,
   *   droppedScanFile: (path: string | null) => void}}
   */
  const on = {
    progress: onProgress,
    done: () => { onDone(); },
    failed: text => onFailed(text),
    dropped: path => { if (path) startScan(path); },
    droppedScanFile: path => { if (path) openScan(path); },
  };
  const listening = listen(on);
  onNewResult(showResult);
  // Tests play the back end's events that a browser cannot cause (a drop on the window).
  Object.assign(window, { fdsaEvents: on });

  (async () => {
    try {
      await listening;
      // Until Info answers, the end of a scan that was already running is kept for followScan.
      set({ phase: 'starting' });
      let info;
      try { info = await call('Info'); } finally { if (S.phase === 'starting') set({ phase: 'idle' }); }
      set({ info });
      if (info.Platform === 'linux') speakLinux();
      $('about-version').textContent = info.Version ? ' ' + info.Version : '';
      $('admin').hidden = !!info.Elevated;
      // A browser cannot show the program a folder dialog; the file manager opens where the
      // program runs, which may be another computer than the browser's.
      $('browse').hidden = !!info.Browser;
      if (info.Browser) $('ctx-show').title = `Opens ${W.explorer} on the computer that runs Ferncove Disk Space Analyzer`;
      // After a reload the back end still has the result, or its scan is still running.
      if (info.StartPath) startScan(info.StartPath);
      else if (info.Scanning) followScan();
      else if (info.HasResult) await showResult();
      set({ early: null });
    } catch (e) {
      fail(e);
    }
    $('path').placeholder = `Folder or drive to scan, e.g. ${W.example}`;
    $('ctx-show').textContent = W.showIn;
    try {
      renderDrives(await call('Drives'));
    } catch (e) {
      fail(e);
    }
    // What the page shows is complete: its first answers are in.
    $('main').setAttribute('aria-busy', 'false');
  })();
}
