// @ts-check
// A folder's own files in the tree: the files row opens into them, largest first, a page of the
// back end's Files at a time, with a more row standing for the files after the page.
import { S } from './store.js';
import { call } from './api.js';
import { plural } from './format.js';

// Rows of one answer of Files; a full page may have more after it.
export const FILE_PAGE = 1000;

// Whether the files row of a folder opens: the result must have kept its files.
export const filesOpen = v => v.Kind === 'files' && v.Files > 0 && !!(S.summary && S.summary.HasFiles);

// The records of folder `folder`'s files from `offset` on. `filesRec` is the folder's files row;
// `shown` what the pages before have listed ({Size, Alloc}). After a full page comes a more row
// that knows where the next page starts.
export async function filePage(folder, offset, filesRec, shown = { Size: 0, Alloc: 0 }) {
  const rows = (await call('Files', folder, offset)) || [];
  if (rows.length < FILE_PAGE) return rows;
  return [...rows, moreFiles(folder, offset + rows.length, filesRec, rows, shown)];
}

// The more row after a page: the files left, their size as far as the totals tell it.
export function moreFiles(folder, next, filesRec, rows, shown) {
  const counted = rows.filter(r => !r.Link && !r.HardLink);
  const sum = k => shown[k] + counted.reduce((a, r) => a + r[k], 0);
  const listed = { Size: sum('Size'), Alloc: sum('Alloc') };
  const left = Math.max(0, filesRec.Files - next);
  return {
    Kind: 'more', FilesOf: folder, Offset: next, Shown: listed, FilesRec: filesRec,
    Name: left ? plural(left, 'smaller file', 'smaller files') : 'More files',
    Path: filesRec.Path,
    Size: Math.max(0, filesRec.Size - listed.Size),
    Alloc: Math.max(0, filesRec.Alloc - listed.Alloc),
    Files: left,
  };
}

// The next page that a files more row stands for.
export const nextFilePage = more => filePage(more.FilesOf, more.Offset, more.FilesRec, more.Shown);
