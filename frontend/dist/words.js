// @ts-check
// The words that differ between the Windows and the Linux build.
import { $ } from './dom.js';

const words = {
  windows: {
    showIn: 'Show in Explorer', explorer: 'Explorer', example: 'C:\\Users', tool: 'the Windows tool', pc: 'this PC',
    links: ['junction and link', 'junctions and links'],
    linksTip: 'Shortcut-like folders that point elsewhere. Not followed, so nothing is counted twice.',
    hardTip: 'Windows stores some files once under several names. Each is counted once.',
    admin: 'Run as administrator', runAs: 'run as administrator', asAdmin: 'as administrator',
  },
  linux: {
    showIn: 'Show in file manager', explorer: 'the file manager', example: '/home', tool: 'the system tool', pc: 'this computer',
    links: ['symbolic link', 'symbolic links'],
    linksTip: 'Links that point elsewhere. Not followed, so nothing is counted twice.',
    hardTip: 'Some files are stored once under several names (hard links). Each is counted once.',
    admin: 'Run as root', runAs: 'run as root', asAdmin: 'as root',
  },
};

// The words in use: Windows' until Info names the platform.
export const W = { ...words.windows };

// The page's fixed texts that speak of Windows, in the Linux build's words.
export function speakLinux() {
  Object.assign(W, words.linux);
  const tip = (/** @type {string} */ id, /** @type {string} */ text) => {
    const label = $(id).parentElement;
    if (label) label.title = text;
  };
  tip('opt-owners', 'Totals space per file owner. Slower: the owner of every file is looked up.');
  tip('opt-dupes', 'Compares files of 1 MB or more that share a size by reading them. Files are never changed.');
  tip('opt-remember', 'Keeps a summary of folder sizes on this computer (never sent anywhere) so the next scan of the same folder can show what grew.');
  $('about-counting').textContent = 'Hard-linked files count once, and symbolic links are not followed.';
  // Only an NTFS drive is read from its file table; elsewhere root reads what the account cannot.
  $('admin').textContent = W.admin;
  $('admin').title = 'Include folders your account cannot open';
  $('start-lead').textContent = 'Pick a drive or folder, or drop a folder on this window. Ferncove Disk Space Analyzer only reads folder listings. It never changes or deletes your files.';
  $('about-private').textContent = 'No telemetry, no account, nothing is sent anywhere. With “Remember scans” on, folder sizes (not file names) are kept on this computer so later scans can show growth. ';
}
