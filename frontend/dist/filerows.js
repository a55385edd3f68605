// @ts-check
// A folder's own files in the tree: the files row opens into them, largest first, a page of the
// back end's Files at a time, with a more row standing for the files after the page.
import { S, current } from './store.js';
import { call } from './api.js';
import { plural } from './format.js';

/** @typedef {import('./records.js').NodeView} NodeView */
/** @typedef {import('./records.js').FileRow} FileRow */
/** @typedef {{Size: number, Alloc: number}} Sizes */
/**
 * A row of the tree: a folder, a folder's files, a file, or a more row (of folders, or of files
 * with where their next page starts and what the pages before listed).
 * @typedef {Omit<NodeView, 'Kind'> & {Kind: 'folder' | 'files' | 'file' | 'more', FilesOf?: number,
 *   Shown?: Sizes, FilesRec?: TreeRec, Link?: boolean, HardLink?: boolean, Category?: string,
 *   Folder?: number}} TreeRec
 */

// Rows of one answer of Files; a full page may have more after it.
export const FILE_PAGE = 1000;

// Whether the files row of a folder opens: the result must have kept its files.
/** @param {TreeRec} v */
export const filesOpen = v => v.Kind === 'files' && v.Files > 0 && !!current()?.HasFiles;

// The records of folder `folder`'s files from `offset` on. `filesRec` is the folder's files row;
// `shown` what the pages before have listed ({Size, Alloc}). After a full page comes a more row
// that knows where the next page starts.
/**
 * @param {number} folder
 * @param {number} offset
 * @param {TreeRec} filesRec
 * @param {Sizes} [shown]
 * @returns {Promise<TreeRec[]>}
 */
export async function filePage(folder, offset, filesRec, shown = { Size: 0, Alloc: 0 }) {
  const rows = (await call('Files', folder, offset)) || [];
  if (rows.length < FILE_PAGE) return rows;
  return [...rows, moreFiles(folder, offset + rows.length, filesRec, rows, shown)];
}

// The more row after a page: the files left, their size as far as the totals tell it.
/**
 * @param {number} folder
 * @param {number} next
 * @param {TreeRec} filesRec
 * @param {{Size: number, Alloc: number, Link?: boolean, HardLink?: boolean}[]} rows
 * @param {Sizes} shown
 * @returns {TreeRec}
 */
export function moreFiles(folder, next, filesRec, rows, shown) {
  const counted = rows.filter(r => !r.Link && !r.HardLink);
  /** @param {'Size' | 'Alloc'} k */
  const sum = k => shown[k] + counted.reduce((a, r) => a + r[k], 0);
  const listed = { Size: sum('Size'), Alloc: sum('Alloc') };
  const left = Math.max(0, filesRec.Files - next);
  return {
    ID: -1, Kind: 'more', FilesOf: folder, Offset: next, Shown: listed, FilesRec: filesRec,
    Name: left ? plural(left, 'smaller file', 'smaller files') : 'More files',
    Path: filesRec.Path,
    Size: Math.max(0, filesRec.Size - listed.Size),
    Alloc: Math.max(0, filesRec.Alloc - listed.Alloc),
    Files: left,
    Dirs: 0, Newest: 0, Skipped: '', HasKids: false, HasPrev: false, PrevSize: 0, PrevAlloc: 0, IsFile: false,
  };
}

// The next page that a files more row stands for.
/** @param {TreeRec} more */
export const nextFilePage = more => {
  if (more.FilesOf === undefined || !more.FilesRec) throw new Error('not a more row of files');
  return filePage(more.FilesOf, more.Offset || 0, more.FilesRec, more.Shown);
};
